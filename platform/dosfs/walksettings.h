// How a tree walk reads, and what it counted: the walk takes these when
// it is made and fills the counts in when it ends.
#pragma once

#include <cstddef>

// What a walk counted, for the tests that check it took the paths they
// are about.
struct TreeWalkCounts {
    size_t RangesRead = 0;  // the ranges large directories were read in
    int FailuresLeft = 0;   // of the failures asked for, those never met
};

// How a walk reads. The program walks with these as they are; tests cut
// large directories finer, so that small trees take the paths that large
// ones take, and have workers fail.
struct TreeWalkSettings {
    // A large directory whose positions are hashes is read in ranges made
    // for about this many entries each, at most this many (0: the usual).
    size_t EntriesPerRange = 0;
    size_t MostRanges = 0;
    // The first this many directories that read-ahead workers take fail as
    // if memory had run out: the walk reads them itself.
    int FailingWorkerReads = 0;
    // Where given, filled in when the walk ends.
    TreeWalkCounts* Counts = nullptr;
};
