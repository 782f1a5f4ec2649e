// Parsing a file name into a file control block (function 29h), as EXEC's
// caller fills the two FCBs of its parameter block from the command tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first 16 bytes of an FCB: drive (0 = default, 1 = A), the name and
// the extension padded with blanks, four zero bytes.
struct FcbArea {
    uint8_t Bytes[16];
};

struct FcbParse {
    uint8_t Result;  // AL: 0 no wildcards, 1 wildcards, FFh invalid drive
    size_t Next;     // where parsing stopped
};

// AL = 01h: leading separators are skipped. Starts at `start` of `text`.
FcbParse DosParseFileName(const std::string& text, size_t start, FcbArea& fcb);
