/*
 * Turns a piece of text into the drive, name and extension fields of an FCB: the fields are
 * blanked first, then separators, a drive letter, the name and the extension are consumed left to
 * right, each step handing on the position where it stopped.
 */
#include "platform/process/fcb.h"

#include "platform/dosfs/drivemap.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || std::strchr(":.;,=+", c) != nullptr; }

// Characters that end a name part.
bool IsTerminator(char c) {
    return static_cast<unsigned char>(c) <= ' ' || std::strchr("./\\\"[]:|<>+=;,", c) != nullptr;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Fills `width` bytes from text[at]; '*' fills the rest with '?'.
size_t ParsePart(const std::string& text, size_t at, uint8_t* out, size_t width, bool& wild) {
    size_t i = 0;
    while (at < text.size() && !IsTerminator(text[at])) {
        char c = text[at];
        if (c == '*') {
            for (; i < width; i++) out[i] = '?';
            wild = true;
        } else if (i < width) {
            if (c == '?') wild = true;
            out[i++] = uint8_t(Upper(c));
        }
        at++;
    }
    return at;
}

}  // namespace

FcbParse DosParseFileName(const std::string& text, size_t start, FcbArea& fcb) {
    std::memset(fcb.Bytes, 0, sizeof fcb.Bytes);
    std::memset(fcb.Bytes + 1, ' ', 11);
    size_t at = start;
    while (at < text.size() && IsSeparator(text[at])) at++;
    FcbParse r{0, at};
    if (at + 1 < text.size() && text[at + 1] == ':' && Upper(text[at]) >= 'A' && Upper(text[at]) <= 'Z') {
        int drive = Upper(text[at]) - 'A' + 1;
        fcb.Bytes[0] = uint8_t(drive);
        if (!DriveMapOf(drive).Exists) r.Result = 0xFF;
        at += 2;
    }
    bool wild = false;
    at = ParsePart(text, at, fcb.Bytes + 1, 8, wild);
    if (at < text.size() && text[at] == '.') at = ParsePart(text, at + 1, fcb.Bytes + 9, 3, wild);
    // An invalid drive outranks wildcards, yet the name is still parsed and stored.
    if (r.Result != 0xFF && wild) r.Result = 1;
    r.Next = at;
    return r;
}
