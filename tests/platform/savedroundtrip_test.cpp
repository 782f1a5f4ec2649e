// DORVA's own export loaded again: every directory of the loaded drive lists
// what the host lists there -- the DOS names, sizes, times and attributes,
// and behind each name the host name byte for byte -- so nothing is lost or
// made up on the way out and back in.
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dostypes.h"
#include "support/saved_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Listed {
    std::string Name;
    uint8_t Attr;
    uint32_t Time;
    int64_t Size;
    uint8_t Unknown;
    std::string Host;  // the host path shown for it, without the drive's root

    bool operator==(const Listed& o) const {
        return Name == o.Name && Attr == o.Attr && Time == o.Time && Size == o.Size && Unknown == o.Unknown &&
               Host == o.Host;
    }
};

std::ostream& operator<<(std::ostream& out, const Listed& e) {
    return out << e.Name << " attr " << int(e.Attr) << " time " << e.Time << " size " << e.Size << " unknown "
               << int(e.Unknown) << " host '" << e.Host << "'";
}

// A directory's entries on `drive` ("C:"), "." and ".." included.
std::vector<Listed> ListOf(const std::string& drive, const std::string& dir, const std::string& root) {
    std::vector<Listed> out;
    DosSearch s;
    for (int rc = DosFindFirst(drive + dir + "\\*.*", AttrAll, s); rc == DosOk; rc = DosFindNext(s)) {
        const DosSearchEntry& e = s.Found;
        std::string host;
        if (e.Name != "." && e.Name != "..") {
            host = DosShownPath(drive + dir + "\\" + e.Name);
            if (host.compare(0, root.size(), root) == 0) host.erase(0, root.size());
        }
        out.push_back({e.Name, e.Attr, e.Time, e.Size, e.Unknown, host});
    }
    return out;
}

// A loaded directory lists its files, then its subdirectories, where the
// host gives its own order; a search's order is shown nowhere (the file
// list sorts), so the lists are compared by name.
std::vector<Listed> ByName(std::vector<Listed> list) {
    std::sort(list.begin(), list.end(), [](const Listed& a, const Listed& b) { return a.Name < b.Name; });
    return list;
}

TEST(SavedRoundTripTest, ALoadedExportListsWhatTheHostLists) {
    TempTree tree;
    // Names that are not UTF-8, that JSON must escape, that clash in 8.3,
    // hidden ones; read-only files and directories; a link; sizes apart.
    tree.File("bad\xff" "name", 3);
    tree.File("tab\tand \"quote\" and \\back", 10);
    tree.File("Long file name one.txt", 1000);
    tree.File("Long file name two.txt", 2000);
    tree.File(".hidden", 5);
    tree.File("README", 7);
    tree.File("d\xfe" "dir/inside.bin", 4096);
    tree.File("Ünïcode dir/file", 12);
    tree.File("readonly dir/kept", 1);
    tree.File("sub/ro.txt", 44);
    tree.Chmod("sub/ro.txt", 0444);
    tree.Chmod("readonly dir", 0555);
    tree.Dir(".git/objects");
    tree.Link("sub/link", "../README");

    UseDrives("C=" + tree.Root());
    SavedFixture saved;
    LoadAsSavedScan(tree.Root(), saved);
    ASSERT_NE(saved.Drive, 0);
    const std::string loaded = DriveName(saved.Drive);
    // Every directory the host lists, from the root down.
    std::vector<std::string> dirs = {""};
    for (size_t i = 0; i < dirs.size(); i++) {
        const std::string dir = dirs[i];
        SCOPED_TRACE("directory '" + dir + "'");
        std::vector<Listed> host = ListOf("C:", dir, tree.Root());
        EXPECT_EQ(ByName(ListOf(loaded, dir, tree.Root())), ByName(host));
        for (const Listed& e : host) {
            if ((e.Attr & AttrDirectory) && e.Name != "." && e.Name != "..") dirs.push_back(dir + "\\" + e.Name);
        }
    }
    EXPECT_EQ(dirs.size(), 7u) << "the fixture's directories";
    tree.Chmod("readonly dir", 0755);
}

}  // namespace
