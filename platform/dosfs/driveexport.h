// A drive's tree written as a saved scan, for "-o FILE": the host side of
// it, since the file holds the host's names and numbers, not DOS ones.
#pragma once

#include <string>

// Writes the scan of the drive's host root to `hostFile` (UTF-8 as the
// host gave it; "-" for standard output), with progress on standard error
// when that is a terminal. False with a message in `error`.
bool ExportDriveScan(int drive, const std::string& hostFile, const char* version, std::string& error);
