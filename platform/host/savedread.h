// Reading the saved-scan file the Linux disk tools share (savedformat.h
// writes it), as a stream of entries: no recursion and no tree of its own,
// so a file of any depth or size is read in a few chunks' memory. The
// reader counts the byte offset of what it reads, for the messages and for
// reading a directory's files back later from the same source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One entry's info object. Absent fields are unknown (Has* false), never 0.
struct SavedEntry {
    std::string Name;  // bytes as the file holds them (raw invalid UTF-8 kept)
    bool HasAsize = false, HasDsize = false, HasDev = false, HasIno = false, HasNlink = false;
    bool HasMode = false, HasMtime = false;
    uint64_t Asize = 0, Dsize = 0, Dev = 0, Ino = 0, Nlink = 0;
    uint32_t Mode = 0;
    int64_t Mtime = 0;
    bool Hlnkc = false;
    bool ReadError = false;
    bool NotReg = false;
    bool OtherFs = false;    // "excluded":"otherfs" (or ncdu's "othfs")
    bool Excluded = false;   // excluded for any reason
    uint64_t Start = 0;      // offset of its "{"
    uint64_t End = 0;        // offset just past its "}"
};

enum class SavedEvent { BeginDir, File, EndDir, End, Error };

// Where the bytes come from: a descriptor read on (a file or a pipe), or
// read at positions (a range of a file read before). Spooled: what is read
// is also written to `SpoolFd` at the same offsets, so that a pipe's
// directories can be read back later.
struct SavedSource {
    int Fd = -1;
    int SpoolFd = -1;
    bool Positional = false;
    uint64_t Limit = UINT64_MAX;  // positional: the range's end
    std::vector<char> Buffer;
    size_t Pos = 0, Len = 0;
    uint64_t BufferStart = 0;  // offset of Buffer[0]
    bool AtEnd = false;
    int ReadErrno = 0;
};

struct SavedReader {
    SavedSource Src;
    // Whole file: the header then the tree. Run: info objects separated by
    // commas, up to the source's limit (a directory's files read back).
    bool RunMode = false;
    int Stage = 0;          // whole file: 0 header, 1 in the tree, 2 past it
    uint64_t Depth = 0;     // directories open
    bool AfterItem = false; // in a directory: an item was read, "," or "]" next
    std::vector<char> Skip; // brackets of a value being skipped
    uint64_t Minor = 0;
    SavedEntry Entry;       // the entry of the last BeginDir or File
    uint64_t ErrorAt = 0;
    std::string Error;      // the cause, when Next gave Error
};

// A whole file from the descriptor (spooled to spoolFd when >= 0).
void BeginSavedFile(SavedReader& r, int fd, int spoolFd);
// A run of entries at [begin, end) of a file read before.
void BeginSavedRun(SavedReader& r, int fd, uint64_t begin, uint64_t end);
// The next event: a directory's info (its entries follow until its
// EndDir), a file's info, the end of a directory, the end of the file, or
// an error (ErrorAt and Error say where and why).
SavedEvent NextSavedEvent(SavedReader& r);
// The offset of the next byte the reader would look at.
uint64_t SavedOffset(const SavedReader& r);
