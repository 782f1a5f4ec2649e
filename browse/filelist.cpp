// The file window: every entry of one directory (subdirectories, then
// hidden and system files, then the rest, each by name), a bar over them,
// the viewer on Enter and the delete dialog on K.
#include "browse/filelist.h"

#include "state/colours.h"
#include "state/state.h"
#include "browse/filedelete.h"
#include "browse/fileview.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dostypes.h"
#include "platform/host/exitchain.h"
#include "platform/host/freedmemory.h"
#include "platform/host/parallelsort.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "ui/centred.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/hostnote.h"
#include "ui/keys.h"
#include "ui/listscroll.h"
#include "ui/messagebox.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr int BoxX1 = 20, BoxY1 = 1, BoxX2 = 78, BoxY2 = 24;
constexpr int InsideX1 = 21, InsideY1 = 2, InsideX2 = 77, InsideY2 = 23;
constexpr int InsideWidth = InsideX2 - InsideX1 + 1;
constexpr int ListRows = 20;
constexpr int FirstListRow = 3;  // inside row of list row 1

const char* const KeyLine = "                ESC - Exit     K - Delete                  ";

constexpr uint8_t KeyK = 'K';  // also the scan code of Left

// 32 bytes an entry: a directory of hundreds of thousands of files is
// listed whole.
struct FileListEntry {
    int64_t Size;
    uint32_t Time;
    uint8_t Group;  // 0 directory, 1 hidden or system file, 2 other file
    uint8_t Attr;
    uint8_t NameLength;
    char Name[12];  // 8.3: at most 12 characters
    uint8_t Unknown = 0;  // Unknown* bits: what a saved scan did not carry

    std::string_view NameText() const { return {Name, NameLength}; }
};

struct FileWindow {
    std::string Directory;  // "C:\" for the root, else "C:\DOS"
    std::string Prefix;     // what a name is appended to: "C:\" or "C:\DOS\"
    std::vector<FileListEntry> Entries;
    int64_t Files = 0;
    int64_t Directories = 0;
    int ListTop = 1;   // the entry on list row 1 now
    ListPlace Place;   // where the keys put the list; the rows follow
    bool RefillWanted = true;
    bool FileDeleted = false;
    bool Unreadable = false;  // refused to be read: not the same as empty
};

void InsideWindow() { ConWindow(InsideX1, InsideY1, InsideX2, InsideY2); }

void ListColours() {
    ConTextColour(Colour(ListFg));
    ConTextBackground(Colour(ListBg));
}

std::string ListRowText(const FileListEntry& e) {
    return FormatEntryRow(std::string(e.NameText()), e.Size, e.Time, e.Attr, e.Unknown);
}

int EntryCount(const FileWindow& w) { return static_cast<int>(w.Entries.size()); }

// Writes list row n (1 to 20) for entry `index` (1-based) when it exists.
void WriteListRow(const FileWindow& w, int n, int index) {
    ConGotoXY(1, n + FirstListRow - 1);
    if (index >= 1 && index <= EntryCount(w)) ConWrite(ListRowText(w.Entries[static_cast<size_t>(index - 1)]));
}

// An entry's place in the list as two numbers: its group, then the bytes
// of its name, a missing byte as 0. A name holds no 0 byte, so comparing
// them compares the names byte by byte, a prefix first; a directory of
// 200,000 files sorts so in half the time of comparing strings.
struct ListKey {
    uint64_t High;  // group, then name bytes 0 to 6
    uint64_t Low;   // name bytes 7 to 11
    uint32_t Index;

    bool operator<(const ListKey& o) const { return High != o.High ? High < o.High : Low < o.Low; }
};

ListKey KeyOf(const FileListEntry& e, uint32_t index) {
    uint8_t bytes[16] = {};
    bytes[0] = e.Group;
    std::memcpy(bytes + 1, e.Name, e.NameLength);
    uint64_t high = 0, low = 0;
    for (int i = 0; i < 8; i++) high = (high << 8) | bytes[i];
    for (int i = 8; i < 16; i++) low = (low << 8) | bytes[i];
    return ListKey{high, low, index};
}

// Subdirectories, then hidden and system files, then the rest, each by name.
void SortEntries(std::vector<FileListEntry>& entries) {
    std::vector<ListKey> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); i++) keys.push_back(KeyOf(entries[i], uint32_t(i)));
    ParallelSort(keys);
    std::vector<FileListEntry> sorted;
    sorted.reserve(entries.size());
    for (const ListKey& k : keys) sorted.push_back(entries[k.Index]);
    entries.swap(sorted);
}

// One pass of the search; the volume label and "." and ".." are left out.
void ReadEntries(FileWindow& w) {
    w.Entries = std::vector<FileListEntry>();
    w.Files = 0;
    w.Directories = 0;
    DosSearch search;
    int rc = DosFindFirst(w.Prefix + "*.*", AttrAll, search);
    w.Unreadable = rc == DosAccessDenied;
    if (rc == DosOk) w.Entries.reserve(search.Entries.size());
    for (; rc == DosOk; rc = DosFindNext(search)) {
        EndIfSignalled();
        const DosSearchEntry& e = search.Found;
        if (e.Name == "." || e.Name == "..") continue;
        if (e.Attr & AttrVolume) continue;
        FileListEntry entry{e.Size, e.Time, 2, e.Attr, uint8_t(std::min<size_t>(e.Name.size(), 12)), {}};
        std::memcpy(entry.Name, e.Name.data(), entry.NameLength);
        entry.Unknown = e.Unknown;
        if (e.Attr & AttrDirectory) {
            entry.Group = 0;
            w.Directories++;
        } else {
            if (e.Attr & (AttrHidden | AttrSystem)) entry.Group = 1;
            w.Files++;
        }
        w.Entries.push_back(entry);
    }
    SortEntries(w.Entries);
    // Reading a huge directory took several times the list's own memory,
    // freed now: it goes back while the window waits for keys.
    if (w.Entries.size() > 4096) GiveFreedMemoryBack();
}

void Fill(FileWindow& w) {
    ConTextColour(Colour(ListFg));
    ConWriteLn("One Moment...");
    ReadEntries(w);

    ConClearWindow();
    ConTextColour(Colour(ListSummaryFg));
    WriteCentred(FormatCount(w.Files) + " File" + (w.Files == 1 ? "" : "s") + ", " + FormatCount(w.Directories) +
                 " Director" + (w.Directories == 1 ? "y" : "ies"));
    // A host path can be far wider than the box: keep its end, on one row.
    WriteCentred(ShortenKeepEnd(w.Directory, InsideWidth - 1));

    ConTextColour(Colour(ListFg));
    for (int n = 1; n <= std::min(ListRows, EntryCount(w)); n++) WriteListRow(w, n, n);
    if (w.Entries.empty()) {
        ConGotoXY(1, 6);
        // A directory that cannot be read (another user's, say) is not
        // empty: it must not look so.
        WriteCentredNoBreak(w.Unreadable ? "This Directory Cannot Be Read." : "This Directory Is Empty.");
    }
    w.ListTop = 1;
    w.Place = ListPlace{};
    w.RefillWanted = false;
}

void Bar(const FileWindow& w, int foreground, int background) {
    // The bar marks an entry: with none there is no bar (at row 0 it would
    // lie on the path line).
    if (w.Entries.empty() || w.Place.Bar < 1) return;
    ConGotoXY(1, w.Place.Bar + FirstListRow - 1);
    HighlightBar(InsideX1, InsideX2, w.Place.Bar + FirstListRow - 1, foreground, background);
}

const FileListEntry& EntryUnderBar(const FileWindow& w) {
    return w.Entries[static_cast<size_t>(w.ListTop + w.Place.Bar - 2)];
}

bool HasEntryUnderBar(const FileWindow& w) { return !w.Entries.empty() && w.Place.Bar >= 1; }

void DeleteKey(FileWindow& w) {
    const FileListEntry& e = EntryUnderBar(w);
    if (e.Attr & AttrDirectory) {
        MessageBox("Sorry, but you cannot \"KILL\" a", "directory from the file view window.", false);
        InsideWindow();
        ListColours();
        return;
    }
    bool confirmed = false;
    DeleteOneFile(w.Prefix + std::string(e.NameText()), confirmed);
    InsideWindow();
    ListColours();
    if (confirmed) {
        w.FileDeleted = true;
        w.RefillWanted = true;
    }
}

void ViewKey(const FileWindow& w) {
    const FileListEntry& e = EntryUnderBar(w);
    if (e.Attr & AttrDirectory) return;
    ViewFile(w.Prefix + std::string(e.NameText()));
    InsideWindow();
    ListColours();
}

// Moves the bar as `key` asks, brings it back into the box and scrolls
// the rows to where the list now stands.
void MoveAndScroll(FileWindow& w, uint8_t key) {
    ScrollList(FileListScroll, w.Place, EntryCount(w), key);

    // A jump of a whole box or more leaves no old row on the screen: the
    // rows are written anew instead of being scrolled through one by one.
    int distance = w.Place.Top > w.ListTop ? w.Place.Top - w.ListTop : w.ListTop - w.Place.Top;
    if (distance >= ListRows) {
        w.ListTop = w.Place.Top;
        for (int row = 1; row <= ListRows; row++) {
            ConGotoXY(1, row + FirstListRow - 1);
            ConClearEol();
            WriteListRow(w, row, w.ListTop + row - 1);
        }
        return;
    }
    while (w.ListTop < w.Place.Top) {
        w.ListTop++;
        ConGotoXY(1, FirstListRow);
        ConDeleteRow();
        WriteListRow(w, ListRows, w.ListTop + ListRows - 1);
    }
    while (w.ListTop > w.Place.Top) {
        w.ListTop--;
        ConGotoXY(1, FirstListRow);
        ConInsertRow();
        WriteListRow(w, 1, w.ListTop);
    }
}

}  // namespace

const ListScroller FileListScroll{ListRows, ListRows, true, 0};

std::string FormatEntryName(const std::string& name) {
    std::string s = name;
    size_t dot = s.find('.');
    if (dot == std::string::npos) {
        s += '.';
        dot = s.size() - 1;
    }
    if (dot < 8) {
        s.insert(dot, 8 - dot, ' ');
        dot = 8;
    }
    s[dot] = ' ';
    return (s + "   ").substr(0, 12);
}

std::string FormatEntrySize(int64_t size, uint8_t attr) {
    if (attr & AttrDirectory) return " << DIR >>";
    // Digits with commas fill the ten characters up to 99,999,999; larger
    // files, common now, show in the report's units in the same width.
    if (size > 99999999) return std::string(1, ' ').append(FormatKilobytes(static_cast<double>(size)));
    const std::string digits = std::to_string(size);
    const size_t n = digits.size();
    // A comma before the last three digits, and one before the last six.
    std::string s;
    for (size_t i = 0; i < n; i++) {
        if (i > 0 && (n - i == 3 || n - i == 6)) s += ',';
        s += digits[i];
    }
    return s.size() < 10 ? std::string(10 - s.size(), ' ') + s : s;
}

std::string FormatEntryRow(const std::string& name, int64_t size, uint32_t time, uint8_t attr, uint8_t unknown) {
    // A field the entry does not know stays blank at its full width: a
    // made-up 0 or 1980 would read as the file's own.
    const bool sizeKnown = !(unknown & UnknownSize) || (attr & AttrDirectory);
    return "    " + FormatEntryName(name) + " " + (sizeKnown ? FormatEntrySize(size, attr) : std::string(10, ' ')) + " " +
           (unknown & UnknownTime ? std::string(21, ' ') : FormatDateTime(time)) + " " +
           (unknown & UnknownAttr ? std::string(4, ' ') : FormatAttributes(attr));
}

void DirectoryFileList(int line, bool& redraw) {
    redraw = false;
    FileWindow w;
    std::string path(LinePathOf(line));
    // The root line and every report line stand for the root directory.
    if (path == "*") {
        w.Directory = DriveText + "\\";
        w.Prefix = w.Directory;
    } else {
        w.Directory = DriveText + path;
        w.Prefix = w.Directory + "\\";
    }

    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(ListFg), Colour(ListBg), saved);
    ConWindow(1, 1, 80, 25);
    ConGotoXY(BoxX1, 25);
    ConWrite(KeyLine);
    InsideWindow();

    do {
        if (w.RefillWanted) Fill(w);
        Bar(w, Colour(BarFg), Colour(BarBg));
        ShowHostNote(HasEntryUnderBar(w) ? w.Prefix + EntryUnderBar(w).Name : w.Directory);
        // One key code per cycle: an extended key gives 0 (nothing) and then
        // its scan code, which acts as the letter of that code.
        LastKey = UpperKey(ConReadKey());
        Bar(w, Colour(ListFg), Colour(ListBg));
        ListColours();

        if (LastKey == KeyK && HasEntryUnderBar(w)) DeleteKey(w);
        if (LastKey == KeyEnter && HasEntryUnderBar(w)) ViewKey(w);
        // A list about to be read again moves nowhere: the reading puts
        // it back at its start.
        if (!w.RefillWanted) MoveAndScroll(w, LastKey);
    } while (LastKey != KeyEsc);

    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(ListFg), Colour(ListBg), saved);
    // A large directory's list goes back to the host now, not at some later
    // allocation: the list, and what the services kept of the listing.
    w.Entries = std::vector<FileListEntry>();
    DosReleaseListings();
    SetMainArea();
    LastKey = ' ';
    UseScreenColours();
    if (w.FileDeleted) {
        ReleaseReportLines();
        ScanDrive();
        redraw = true;
    }
}
