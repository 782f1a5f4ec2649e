/*
 * Builds the text of a saved scan by appending to a string the caller owns: first the opening of
 * the outer array, then info objects one at a time. The brackets of directories, the commas
 * between entries and the closing bracket are left to the caller, who must therefore make the
 * calls in file order.
 */
#include "platform/host/savedformat.h"

#include <charconv>
#include <cstdio>

namespace {

// to_chars, not snprintf: a file of millions of entries spends most of
// its time writing numbers.
template <typename N>
void AppendNumber(std::string& out, std::string_view key, N value) {
    out += ",\"";
    out += key;
    out += "\":";
    // The longest 64-bit values, 2^64-1 and -2^63, take 20 characters, so to_chars cannot run out
    // of room and its error code needs no check.
    char text[24];
    auto r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

}  // namespace

void AppendSavedString(std::string& out, std::string_view bytes) {
    out += '"';
    // Unsigned, because where char is signed a byte from 0x80 up would be negative and be escaped
    // as a control byte.
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

void AppendSavedInfo(std::string& out, const SavedInfo& info) {
    out += "{\"name\":";
    AppendSavedString(out, info.Name);
    if (info.HasSizes) {
        AppendNumber(out, "asize", info.Asize);
        AppendNumber(out, "dsize", info.Dsize);
    }
    if (info.HasDev) AppendNumber(out, "dev", info.Dev);
    if (info.HasExtended) {
        AppendNumber(out, "uid", info.Uid);
        AppendNumber(out, "gid", info.Gid);
        AppendNumber(out, "mode", info.Mode);
        AppendNumber(out, "mtime", info.Mtime);
    }
    if (info.HasLinks) {
        AppendNumber(out, "ino", info.Ino);
        out += ",\"hlnkc\":true";
        AppendNumber(out, "nlink", info.Nlink);
    }
    if (info.NotReg) out += ",\"notreg\":true";
    if (info.ReadError) out += ",\"read_error\":true";
    if (info.OtherFs) out += ",\"excluded\":\"otherfs\"";
    out += '}';
}

void AppendSavedHeader(std::string& out, const char* version, int64_t timestamp) {
    out += "[1,2,{\"progname\":\"dorva\",\"progver\":";
    AppendSavedString(out, version);
    AppendNumber(out, "timestamp", timestamp);
    out += "},\n";
}
