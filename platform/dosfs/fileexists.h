// Whether a file can be opened for reading; nothing is written.
#pragma once

#include <string>

bool FileExists(const std::string& name);
