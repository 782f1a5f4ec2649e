// The command line: a drive "x:", a host directory, the switches /LCD, /M,
// /D; and --help, -h and --version.
#pragma once

#include <string>
#include <vector>

// With --help or -h among the arguments: the usage text on standard output;
// with --version: the name and version. True when one was answered (the
// program then ends with exit code 0).
bool AnswerHelpOrVersion(const std::vector<std::string>& hostArguments);

// Applies one argument (as the host gave it, UTF-8) to the program state,
// or writes the usage text on the normal screen and ends the program with
// exit code 1. A switch starts with "-", "/" or "\"; an argument that is
// neither a known switch nor a drive and names a host directory maps it as
// a drive. One that names a host path ("/no/such", "./file", "~x") but no
// directory is said on standard error as "dorva: PATH: CAUSE", exit code 1.
void ParseOption(const std::string& hostArgument);

// "-o FILE" ("/o" and "\o" too, either case) anywhere among the arguments:
// takes both out and gives the file ("-" for standard output), which the
// scan is then written to instead of opening the screen. Empty when there
// is none; "-o" without a file writes the usage text and ends with code 1.
std::string TakeExportOption(std::vector<std::string>& hostArguments);

// "-f FILE" ("/f" and "\f" too, either case): takes both out and gives the
// saved scan to show ("-" for standard input). Empty when there is none;
// "-f" without a file writes the usage text and ends with code 1.
std::string TakeLoadOption(std::vector<std::string>& hostArguments);
