// A plain walk that writes a tree's saved scan on one thread, as the export
// wrote it before it had threads: what the threaded export is held to.
#pragma once

#include <string>

bool ReferenceExport(const std::string& root, int outFd, const char* version, std::string& error);
