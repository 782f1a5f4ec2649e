#include "platform/host/savedformat.h"

#include <cinttypes>
#include <cstdio>

namespace {

void AppendNumber(std::string& out, const char* key, uint64_t value) {
    char text[48];
    int n = std::snprintf(text, sizeof text, ",\"%s\":%" PRIu64, key, value);
    out.append(text, size_t(n));
}

void AppendSigned(std::string& out, const char* key, int64_t value) {
    char text[48];
    int n = std::snprintf(text, sizeof text, ",\"%s\":%" PRId64, key, value);
    out.append(text, size_t(n));
}

}  // namespace

void AppendSavedString(std::string& out, std::string_view bytes) {
    out += '"';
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
        AppendSigned(out, "mtime", info.Mtime);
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
    AppendSigned(out, "timestamp", timestamp);
    out += "},\n";
}
