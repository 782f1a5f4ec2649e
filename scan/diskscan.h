// The disk-buffer scan: no tree is held; each directory is read when the
// layout reaches it and its line written at once. A directory's & Below
// comes from reading its whole subtree a second time.
#pragma once

#include <string>

// Adds the line of the directory at path and those of its whole subtree.
// The root is passed with the root's path ("\") as its name and shows as
// ROOT. Per-level state lives on the heap: any depth is walked.
void LayoutFromDisk(const std::string& name, int depth, int position, const std::string& path);

// The sizes of every entry in the directory at path and in all directories
// below it, read from the selected drive.
double DiskSubtreeBytes(const std::string& path);
