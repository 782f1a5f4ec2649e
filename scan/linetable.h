// The report: a growing table of lines, each a display text and the
// directory it stands for ("*" for the root, header, footer and filler
// lines). Slots count from 1. After a scan the stored lines are
// 1 .. LineCount - 2 and every slot from LineCount - 1 on is empty.
//
// A directory's line holds its own DOS name and the line of its parent
// directory, not its whole path: the path is built when it is asked for,
// so a line costs the same at any depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A text held in the report heap (platform/process/heap.h): length and bytes.
struct HeapText {
    uint32_t Length;
    char Bytes[1];  // Length bytes follow
};

struct ReportLine {
    // At most 63 characters. After them, in the same block: a directory's
    // own DOS name (its length first), or the whole path a line was given.
    HeapText* LineText = nullptr;
    int32_t Parent = 0;  // a directory's line: its parent directory's line; GivenPath: a whole path follows
    // A directory that could not be read (an errno), 0 for one read to its
    // end; in part: it failed midway and its figures are what was read.
    uint8_t ReadError = 0;
    bool ReadInPart = false;
};
constexpr int32_t GivenPath = -1;

// Widest text a line keeps; longer texts are cut when stored.
constexpr size_t LineTextWidth = 63;

extern int LineCount;

// Line i (1-based); an empty slot reads as empty text and empty path.
std::string_view LineTextOf(int i);
// "*" for the root, header, footer and filler lines, else the directory's
// whole path from the root ("\DOS\UTIL"), built from the lines above.
std::string LinePathOf(int i);
const ReportLine& LineSlot(int i);
// A directory line's own DOS name (the last name of its path); empty for
// the root, header, footer and filler lines.
std::string_view LineNameOf(int i);
// Index of the last stored line after a scan.
inline int LastLine() { return LineCount - 2; }

void AddReportLine(std::string_view text, std::string_view path);
// A directory's line: its text, the line of its parent directory and its
// own DOS name. Gives the new line's index.
int AddDirectoryLine(std::string_view text, int parentLine, std::string_view name);
// Marks a directory's line as not read (error an errno), or read only in
// part; an error of 0 leaves it as read.
void MarkLineUnread(int i, int error, bool inPart);
// How many lines of the table are marked so.
int UnreadLineCount();
// Puts another text of the same use into a stored line (a total that was
// not known when the line was made).
void ReplaceLineText(int i, std::string_view text);
// Releases lines 1 .. LineCount - 2 (text and path) and leaves their slots empty.
void ReleaseReportLines();
// Forgets every slot and sets LineCount to 1 (the start of a scan).
void EmptyLineTable();

// While a command runs, the slots wait in a block of the report heap, so
// that they go out with its image and their own memory goes back to the
// host; afterwards they are the table's again. Without room in the heap
// they stay where they are.
void MoveSlotsToHeap();
void MoveSlotsFromHeap();
