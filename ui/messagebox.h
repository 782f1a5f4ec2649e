// Message boxes.
#pragma once

#include <string>

// Shows one or two lines and waits for any key, or for Y/N when yesNo.
// True when the key that ended it was "Y".
bool MessageBox(const std::string& line1, const std::string& line2, bool yesNo);
