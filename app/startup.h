// The program from start-up to shutdown.
#pragma once

#include <string>
#include <vector>

// Runs the whole program with the command-line arguments as the host gives
// them (UTF-8, without the program name); gives the exit code. The console back end must be set.
int RunDorva(const std::vector<std::string>& arguments);
