// The report: a growing table of lines, each a display text and the path
// of the directory it stands for ("*" for the root, header, footer and
// filler lines). Slots count from 1. After a scan the stored lines are
// 1 .. LineCount - 2 and every slot from LineCount - 1 on is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A text held in the report heap (platform/heap.h): length and bytes.
struct HeapText {
    uint32_t Length;
    char Bytes[1];  // Length bytes follow
};

struct ReportLine {
    HeapText* LineText = nullptr;  // at most 63 characters
    HeapText* LinePath = nullptr;  // never cut
};

// Widest text a line keeps; longer texts are cut when stored.
constexpr size_t LineTextWidth = 63;

extern int LineCount;

// Line i (1-based); an empty slot reads as empty text.
std::string_view LineTextOf(int i);
std::string_view LinePathOf(int i);
const ReportLine& LineSlot(int i);
// Index of the last stored line after a scan.
inline int LastLine() { return LineCount - 2; }

void AddReportLine(std::string_view text, std::string_view path);
void AddReportHeader();
void AddReportFooter();
// Releases lines 1 .. LineCount - 2 (text and path) and leaves their slots empty.
void ReleaseReportLines();
// Forgets every slot and sets LineCount to 1 (the start of a scan).
void EmptyLineTable();

// Bytes of the heap block that holds a text of this length.
size_t HeapTextBytes(size_t length);
