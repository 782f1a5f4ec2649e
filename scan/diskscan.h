// The disk-buffer scan: no tree is held. One walk over the drive reads each
// directory when it reaches it, writes its line at once and descends; a
// directory's & Below is known only when its subtree is done, so its line
// is written with its own bytes there and made again then (the line keeps
// its place and its length). What is held is one listing per level of the
// way down.
#pragma once

#include "platform/dosfs/dostree.h"
#include "scan/scanprogress.h"

#include <cstdint>
#include <string>

// Adds the line of the directory `dir` (a handle of the walk) and those of
// its whole subtree, showing the gauge after each directory's line. The
// root is passed with the root's path ("\") as its name and shows as ROOT.
void LayoutFromDisk(DosTreeWalk& walk, const std::string& name, int depth, int position, uint32_t dir,
                    ShowGaugeFn showGauge);
