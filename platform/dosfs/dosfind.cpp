// Find-first / find-next over a host directory.
#include "platform/dosfs/dosfind.h"

#include "platform/dosfs/dostime.h"
#include "platform/dosfs/dospath.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/names83.h"
#include "platform/dosfs/nametables.h"
#include "platform/dosfs/openbeneath.h"
#include "platform/dosfs/parkedtables.h"
#include "platform/dosfs/dosstate.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/loadedfind.h"
#include "platform/dosfs/recentlistings.h"

#include <malloc.h>
#include <sys/stat.h>

namespace {

// "." and ".." in a search's records (no 8.3 code has bit 63 set).
constexpr uint64_t DotCode = ~uint64_t(0), DotDotCode = ~uint64_t(0) - 1;

// A name or pattern as the eleven places of a directory entry, blanks
// where it has no character; "*" fills the rest of its field with "?".
void FieldsOf(const std::string& text, char fields[11], bool pattern) {
    for (int i = 0; i < 11; i++) fields[i] = ' ';
    // Set apart because the split at the first dot would turn both names into an empty base, and
    // "." would come out as eleven blanks.
    if (text == "." || text == "..") {
        for (size_t i = 0; i < text.size(); i++) fields[i] = '.';
        return;
    }
    size_t dot = text.find('.');
    std::string base = text.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    auto fill = [pattern](const std::string& part, char* field, size_t width) {
        for (size_t i = 0; i < part.size() && i < width; i++) {
            char c = part[i];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (pattern && c == '*') {
                for (size_t k = i; k < width; k++) field[k] = '?';
                return;
            }
            field[i] = c;
        }
    };
    fill(base, fields, 8);
    fill(ext, fields + 8, 3);
}

// Compares place by place, blanks included. A "?" also accepts a blank, so "A?" matches "A" as
// well as "AB". A pattern without a dot has a blank extension, so "*" matches "README" but not
// "README.TXT".
bool Matches(const char pattern[11], const std::string& name) {
    char fields[11];
    FieldsOf(name, fields, false);
    for (int i = 0; i < 11; i++) {
        if (pattern[i] != '?' && pattern[i] != fields[i]) return false;
    }
    return true;
}

uint8_t HostAttributes(const std::string& host, mode_t mode) {
    uint8_t attr = 0;
    if (S_ISDIR(mode)) attr |= AttrDirectory;
    if (S_ISREG(mode)) attr |= AttrArchive;
    // Only the owner's write bit counts. A symlink is left out because its own mode does not tell
    // whether its target can be written, so a link never shows as read-only.
    if (!S_ISLNK(mode) && !(mode & S_IWUSR)) attr |= AttrReadOnly;
    if (!host.empty() && host[0] == '.') attr |= AttrHidden;
    return attr;
}

}  // namespace

uint8_t AttributesOfHostEntry(const std::string& host, mode_t mode) { return HostAttributes(host, mode); }

// Fills s.Entries with every match at once, from a loaded scan or from the host, and then lets
// DosFindNext hand out the first. An empty list therefore ends as DosNoMoreFiles without a check
// here. The search is reset before anything can fail, so an error leaves no entries of an earlier
// search behind.
int DosFindFirst(const std::string& pattern, uint8_t attrMask, DosSearch& s) {
    s.Entries.clear();
    s.Next = 0;
    s.Found = DosSearchEntry{};
    // The wildcard is the last name of the pattern; the rest names the
    // directory (the current one when it is only a drive or nothing).
    size_t cut = pattern.find_last_of("\\/");
    std::string dirText, wildcard;
    if (cut != std::string::npos) {
        // The separator stays with the directory: "C:\*.*" must give "C:\", the root, since "C:"
        // alone means that drive's current directory.
        dirText = pattern.substr(0, cut + 1);
        wildcard = pattern.substr(cut + 1);
    } else if (pattern.size() >= 2 && pattern[1] == ':') {
        dirText = pattern.substr(0, 2);
        wildcard = pattern.substr(2);
    } else {
        wildcard = pattern;
    }
    DosPathParts parts;
    int rc = SplitDosPath(dirText, parts);
    if (rc != DosOk) return rc;
    if (wildcard.empty()) return DosNoMoreFiles;
    char fields[11];
    FieldsOf(wildcard, fields, true);

    // Hidden, system and directory entries only when the mask asks for them.
    auto wanted = [attrMask](uint8_t attr) {
        // Read-only and archive bits never exclude an entry. With mask 0x02 a hidden file (0x22)
        // leaves 0 and passes, while a directory (0x10) leaves 0x10 and is dropped.
        return (attr & (AttrHidden | AttrSystem | AttrDirectory) & ~attrMask) == 0;
    };
    // A saved scan's drive lists what the file holds; what it does not
    // say is marked unknown.
    if (DriveIsLoaded(parts.Drive)) {
        std::vector<LoadedSearchItem> items;
        rc = LoadedSearchItems(parts.Drive, parts.Names, (attrMask & AttrDirectory) != 0, items);
        if (rc != DosOk) return rc;
        for (const LoadedSearchItem& e : items) {
            uint8_t unknown = uint8_t((e.HasSize ? 0 : UnknownSize) | (e.HasTime ? 0 : UnknownTime));
            // "." and ".." keep this value: they are directories whatever the scan says of modes,
            // so they are never marked UnknownAttr. Without a mode, other entries get only what
            // their kind and a leading dot in the host name tell.
            uint8_t attr = AttrDirectory;
            if (e.Name != "." && e.Name != "..") {
                attr = e.HasMode ? HostAttributes(e.Host, mode_t(e.Mode))
                                 : uint8_t((e.IsDir ? AttrDirectory : 0) | (!e.Host.empty() && e.Host[0] == '.' ? AttrHidden : 0));
                if (!e.HasMode) unknown |= UnknownAttr;
            }
            if (!wanted(attr) || !Matches(fields, e.Name)) continue;
            // The dot names take their reserved codes, which DosFindNext turns back into text; 0
            // here means an ordinary name still to be packed.
            uint64_t code = e.Name == "." ? DotCode : e.Name == ".." ? DotDotCode : 0;
            if (!code) PackDosName(e.Name, code);
            s.Entries.push_back(DosSearchRecord{code, e.Size, e.Time, attr, unknown});
        }
        return DosFindNext(s);
    }
    DriveAccess access;
    rc = OpenDrive(parts.Drive, access);
    if (rc != DosOk) return rc;
    uint32_t dir;
    // Every failure to resolve, whatever its cause, is reported as path not found.
    if (ResolveDirectory(access, parts.Names, parts.Names.size(), dir) != DosOk) return DosPathNotFound;
    std::vector<ListedEntry> listed;
    time_t dirTime;
    OpenOutcome o = ListDirectory(access, dir, listed, dirTime);
    if (o == OpenOutcome::NotFound) return DosPathNotFound;
    if (o == OpenOutcome::Denied) return DosAccessDenied;

    // Room for every listed entry plus "." and "..", so the vector does not grow while it is
    // filled.
    s.Entries.reserve(listed.size() + 2);
    // A drive's root has no "." and "..". Elsewhere they come first, only when directories are
    // asked for, and both carry the time of the listed directory.
    if (!parts.Names.empty() && (attrMask & AttrDirectory)) {
        uint32_t time = PackHostTime(dirTime);
        if (Matches(fields, ".")) s.Entries.push_back(DosSearchRecord{DotCode, 0, time, AttrDirectory, 0});
        if (Matches(fields, "..")) s.Entries.push_back(DosSearchRecord{DotDotCode, 0, time, AttrDirectory, 0});
    }
    // "*.*" takes every name: none is unpacked to be matched.
    const bool everyName = std::string_view(fields, 11).find_first_not_of('?') == std::string_view::npos;
    for (const ListedEntry& e : listed) {
        // An entry with code 0 has no packed name to hand out, so the search passes over it.
        if (!e.Code) continue;
        uint8_t attr = HostAttributes(e.Host, e.Mode);
        if (!wanted(attr)) continue;
        if (!everyName && !Matches(fields, UnpackDosName(e.Code))) continue;
        s.Entries.push_back(DosSearchRecord{e.Code, e.Size, PackHostTime(e.ModTime), attr, 0});
    }
    // A narrow pattern can leave most of the reserved room unused for as long as the search lives.
    // With room for 1002 records and 300 kept, 300 is below 501 and the rest is given up.
    if (s.Entries.size() < s.Entries.capacity() / 2) s.Entries.shrink_to_fit();
    return DosFindNext(s);
}

// Steps through the records and unpacks a name only when it is handed out. At the end the list is
// empty and Next is 0, so further calls keep giving DosNoMoreFiles; s.Found still holds the last
// entry found.
int DosFindNext(DosSearch& s) {
    if (s.Next >= s.Entries.size()) {
        // Done: what the search kept goes now, not when it is destroyed.
        s.Entries = std::vector<DosSearchRecord>();
        s.Next = 0;
        return DosNoMoreFiles;
    }
    const DosSearchRecord& r = s.Entries[s.Next++];
    s.Found.Name = r.Code == DotCode ? "." : r.Code == DotDotCode ? ".." : UnpackDosName(r.Code);
    s.Found.Attr = r.Attr;
    s.Found.Time = r.Time;
    s.Found.Size = r.Size;
    s.Found.Unknown = r.Unknown;
    return DosOk;
}

// The trim comes last because malloc_trim can return to the host only what the steps before it
// have already freed.
void DosReleaseListings() {
    ForgetRecentListings();
    ParkLargeNameTables();
    State().Reader.Trim();
    ::malloc_trim(0);
}
