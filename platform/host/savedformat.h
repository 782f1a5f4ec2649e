// The saved-scan file the Linux disk tools share: one JSON array
// [1, 2, {metadata}, ROOT], a directory an array led by its info object,
// any other entry an info object alone. This side writes it; an absent
// field means unknown, so what is known is written even when it is zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct SavedInfo {
    std::string_view Name;  // host bytes: the root's absolute path, else one name
    bool HasSizes = false;
    uint64_t Asize = 0;
    uint64_t Dsize = 0;
    bool HasDev = false;
    uint64_t Dev = 0;
    bool HasLinks = false;  // a file with several names: ino, hlnkc, nlink
    uint64_t Ino = 0;
    uint32_t Nlink = 0;
    bool NotReg = false;
    bool ReadError = false;
    bool OtherFs = false;  // a mount point left unentered
    bool HasExtended = false;
    uint32_t Uid = 0, Gid = 0, Mode = 0;
    int64_t Mtime = 0;
};

// A name as a JSON string. Bytes that are not valid UTF-8 go out raw, as
// ncdu writes them: ncdu reads them back byte for byte, gdu loads them with
// U+FFFD in their place; an escape (\u00XX) would come back as a different
// name in both. Quote, backslash and control bytes are escaped.
void AppendSavedString(std::string& out, std::string_view bytes);
// {"name":...,...}: the info object, without a leading "[" or ",".
void AppendSavedInfo(std::string& out, const SavedInfo& info);
// [1,2,{"progname":"dorva","progver":...,"timestamp":...}, -- the file's start.
void AppendSavedHeader(std::string& out, const char* version, int64_t timestamp);
