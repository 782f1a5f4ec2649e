// Writing centred on the current row.
#pragma once

#include <string>

void WriteCentred(const std::string& text);
void WriteCentredNoBreak(const std::string& text);
