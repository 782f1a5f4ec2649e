// Deleting one file: the two confirmations, the retry after the attribute
// reset, and what is never touched.
#include "state/colours.h"
#include "state/state.h"
#include "browse/browse_helpers.h"
#include "browse/filedelete.h"
#include "scan/scan_helpers.h"

#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dostypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileDeleteTest = BrowseTest;

TEST_F(FileDeleteTest, TheWarningBox) {
    Tree.File("dos/format.com", 1);
    // With no keys scripted, the first read throws, which leaves the warning box on the screen for
    // the checks below.
    Console.Keys("");
    // Starts as true to show that the call clears it before it waits for a key.
    bool deleted = true;
    EXPECT_THROW(DeleteOneFile("C:\\DOS\\FORMAT.COM", deleted), HeadlessKeysExhausted);
    EXPECT_FALSE(deleted);
    // Inside columns 12 to 77, rows 9 to 16.
    const char* const rows[] = {
        "",
        "                     About to DELETE the file",
        "                        C:\\DOS\\FORMAT.COM",
        "",
        "                    Once it's gone, it's GONE!",
        "",
        "         - To do the delete press \"*\", or ESC to abort -",
        "",
    };
    for (int r = 0; r < 8; r++) EXPECT_EQ(Cells(12, 77, 9 + r), rows[r]) << r;
    // An attribute is the foreground plus 16 times the background: in the standard set 15 + 16 * 4
    // = 79.
    EXPECT_EQ(Console.AttrAt(12, 9), Colour(WarningFg) + 16 * Colour(WarningBg));
    // The frame lies one cell outside the text area: columns 11 and 78, rows 8 and 17.
    EXPECT_EQ(Cells(11, 11, 8), "╔");
    EXPECT_EQ(Cells(78, 78, 17), "╝");
}

TEST_F(FileDeleteTest, APathWiderThanTheBoxStaysOnOneRow) {
    std::string path = "C:";
    // Nine parts of "\" and eight letters after "C:" make 83 characters, and the file name brings
    // the path to 92, more than the 66 columns inside the box.
    for (int i = 0; i < 9; i++) path += std::string("\\") + std::string(8, char('A' + i));
    path += "\\FILE.TXT";
    Console.Keys("");
    bool deleted;
    EXPECT_THROW(DeleteOneFile(path, deleted), HeadlessKeysExhausted);
    // Three dots and the last 62 characters fill 65 of the 66 columns. The blank row below shows
    // that nothing wrapped, and the next line of text is still in its usual place.
    EXPECT_EQ(Cells(12, 77, 11), "..." + path.substr(path.size() - 62));
    EXPECT_EQ(Cells(12, 77, 12), "");
    EXPECT_EQ(Cells(12, 77, 13), "                    Once it's gone, it's GONE!");
}

// Runs the whole dialog for each key script. In the last case "*" opens the yes/no box, Esc,
// space, q and Enter are passed over there, and only "n" answers it.
TEST_F(FileDeleteTest, KeysAndWhatTheyDo) {
    const struct {
        const char* What;
        std::string Keys;
        bool Deleted;
    } cases[] = {
        {"* then Y", "*Y", true},
        {"* then y", "*y", true},
        {"* then N", "*N", false},
        {"Esc at the warning", "\x1b", false},
        {"other keys at the warning, arrows too, wait for * or Esc", std::string("aY8") + Extended('P') + "*Y", true},
        {"the yes/no box waits for Y or N; Esc there is ignored", "*\x1b q\rn", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A file of its own per case: a name made again after an erase is
        // another entry than the one listed, which the erase refuses.
        std::string name = "VICTIM" + std::to_string(n++) + ".TXT";
        std::string host = Tree.File(name, 100);
        Console.Keys(c.Keys);
        // The dialog reads keys of its own but must leave the shared LastKey as it found it.
        LastKey = 'K';
        // Starts as the opposite of the expected answer, so a call that never sets it fails the
        // check.
        bool deleted = !c.Deleted;
        DeleteOneFile("C:\\" + name, deleted);
        // No key left means the dialog waited for each one. Had it asked for more,
        // HeadlessKeysExhausted would have ended the test.
        EXPECT_EQ(Console.KeysLeft(), 0u) << c.What;
        EXPECT_EQ(deleted, c.Deleted) << c.What;
        EXPECT_EQ(HostExists(host), !c.Deleted) << c.What;
        EXPECT_EQ(LastKey, 'K') << c.What;
    }
}

TEST_F(FileDeleteTest, ReadOnlyHiddenAndLinkedFiles) {
    // Lies beside the directory used as the drive, so that the link leads out of it and the digest
    // can show that its target was not touched.
    std::string outside = Tree.FileText("outside/target.txt", "must stay");
    Tree.Dir("drive");
    SelectFixtureDrive(Tree.Root() + "/drive");
    const struct {
        const char* What;
        const char* Dos;
        std::string Host;
    } cases[] = {
        {"read-only: erased after the reset", "C:\\RO.TXT", Tree.File("drive/ro.txt", 5)},
        {"hidden", "C:\\HIDDEN~1", Tree.File("drive/.hidden", 5)},
        {"an alias", "C:\\LONGFI~1.TXT", Tree.File("drive/Long File Name.txt", 5)},
        {"a link to a file outside: the link goes", "C:\\LINK.TXT", Tree.Link("drive/link.txt", outside)},
        {"a dangling link", "C:\\DANGLING", Tree.Link("drive/dangling", Tree.Root() + "/nowhere")},
    };
    // The files are made while the table above is built, so the mode can only be set after it.
    Tree.Chmod("drive/ro.txt", 0444);
    const std::string before = TreeDigest(Tree.Root() + "/outside");
    for (const auto& c : cases) {
        Console.Keys("*Y");
        bool deleted = false;
        DeleteOneFile(c.Dos, deleted);
        EXPECT_TRUE(deleted) << c.What;
        // HostExists does not follow links, so for the two link cases this asks about the link
        // itself and not its target.
        EXPECT_FALSE(HostExists(c.Host)) << c.What;
    }
    EXPECT_EQ(TreeDigest(Tree.Root() + "/outside"), before);
}

// Run as an unprivileged user: a read-only file in a directory without
// write rights cannot be erased even after the reset; it keeps its mark.
std::string EraseInALockedDirectory(void* context) {
    const std::string& root = *static_cast<std::string*>(context);
    std::string out;
    if (EraseFileWithRetry("C:\\LOCKED\\RO.TXT")) out += "erased\n";
    struct stat st;
    if (::stat((root + "/locked/ro.txt").c_str(), &st) != 0) return out + "gone\n";
    // A write bit here would mean that the attribute reset was left in place after the erase had
    // failed.
    if (st.st_mode & S_IWUSR) out += "left writable\n";
    // The counter-check: the same user can erase a file in a writable directory, so the refusal
    // above comes from the locked directory and not from the user's rights in general.
    if (!EraseFileWithRetry("C:\\FREE.TXT")) out += "a free file was not erased\n";
    return out;
}

TEST_F(FileDeleteTest, AFileThatCannotBeErasedKeepsItsReadOnlyMark) {
    Tree.File("locked/ro.txt", 5);
    Tree.File("free.txt", 5);
    // Everything belongs to the unprivileged user, who may not write the directory.
    for (const char* rel : {"", "locked", "locked/ro.txt", "free.txt"}) {
        std::string p = Tree.Root() + "/" + rel;
        // Only root may give files away. Any other user already owns the tree it has just made.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
        }
    }
    Tree.Chmod("locked/ro.txt", 0444);
    // Removing a name needs write permission on its directory, not on the file, so this is what
    // makes the erase fail even once the file's read-only mark is cleared.
    Tree.Chmod("locked", 0555);
    std::string root = Tree.Root();
    bool skipped = false;
    std::string problems = RunUnprivileged(EraseInALockedDirectory, &root, skipped);
    if (skipped) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(problems, "");
}

// What a host file is: checked byte for byte, by mode, owner and inode.
struct FileFacts {
    std::string Text;
    mode_t Mode = 0;
    uid_t Owner = 0;
    ino_t Ino = 0;
    bool operator==(const FileFacts&) const = default;
};

FileFacts FactsOf(const std::string& path) {
    FileFacts f;
    struct stat st;
    // A missing path gives the default facts. Their Mode of 0 matches no existing file, because a
    // real st_mode also holds the file type.
    if (::lstat(path.c_str(), &st) != 0) return f;
    f.Text = HostFileText(path);
    f.Mode = st.st_mode;
    f.Owner = st.st_uid;
    f.Ino = st.st_ino;
    return f;
}

TEST_F(FileDeleteTest, DeletingAReadOnlyNameOfAFileWithOtherNamesLeavesTheFileAlone) {
    std::string canary = Tree.FileText("outside/canary.txt", "the canary's own words\n");
    Tree.Chmod("outside/canary.txt", 0444);
    Tree.Dir("drive");
    // A hard link gives one inode a second name, so a mode change made through the drive's name
    // would show on the canary too. The delete must remove the name without leaving the shared
    // file writable.
    ASSERT_EQ(::link(canary.c_str(), (Tree.Root() + "/drive/CANARY.TXT").c_str()), 0);
    SelectFixtureDrive(Tree.Root() + "/drive");
    const FileFacts before = FactsOf(canary);
    Console.Keys("*Y");
    bool deleted = false;
    DeleteOneFile("C:\\CANARY.TXT", deleted);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(Console.KeysLeft(), 0u);  // no failure box waited for a key
    EXPECT_FALSE(HostExists(Tree.Root() + "/drive/CANARY.TXT"));
    const FileFacts after = FactsOf(canary);
    EXPECT_EQ(after.Text, before.Text);
    EXPECT_EQ(after.Mode, before.Mode) << std::oct << after.Mode;
    EXPECT_EQ(after.Owner, before.Owner);
    EXPECT_EQ(after.Ino, before.Ino);
}

// Between the listing and Y the listed file goes and a new entry takes its
// name; the new one is most often given the freed inode number. The delete
// must pass it over and say so.
TEST_F(FileDeleteTest, AnEntryMadeUnderTheListedNameAfterTheListingIsNotDeleted) {
    const struct {
        const char* What;
        bool Symlink;
    } cases[] = {{"a symlink", true}, {"a new plain file", false}};
    for (const auto& c : cases) {
        // Whether the new entry gets the freed inode number is up to the file system, so the case
        // is repeated to meet both outcomes.
        for (int run = 0; run < 20; run++) {
            std::string host = Tree.FileText("TARGET.TXT", "listed\n");
            DosSearch search;
            // Lists the drive while the first file is still there. The delete later compares what
            // it finds under the name with this listing, so the search must come before the
            // unlink.
            ASSERT_EQ(DosFindFirst("C:\\*.*", AttrAll, search), DosOk);
            ASSERT_EQ(::unlink(host.c_str()), 0);
            if (c.Symlink) {
                // The target need not exist: HostExists counts a dangling link as present.
                ASSERT_EQ(::symlink("x", host.c_str()), 0);
            } else {
                Tree.FileText("TARGET.TXT", "made afterwards\n");
            }
            // "*" and Y confirm the delete, and the space closes the failure box.
            Console.Keys("*Y ");
            bool deleted = false;
            DeleteOneFile("C:\\TARGET.TXT", deleted);
            // True although the entry is still there: it tells the caller that a deletion was
            // confirmed, not that it succeeded.
            EXPECT_TRUE(deleted) << c.What;
            EXPECT_TRUE(HostExists(host)) << c.What << ", run " << run;
            // The failure box took the last key; it showed over the dialog.
            EXPECT_EQ(Console.KeysLeft(), 0u) << c.What << ", run " << run;
            ::unlink(host.c_str());
        }
    }
}

TEST_F(FileDeleteTest, AFailedDeleteSaysSoAndWhy) {
    Tree.FileText("listed.txt", "x");
    DosSearch search;
    ASSERT_EQ(DosFindFirst("C:\\*.*", AttrAll, search), DosOk);
    ::unlink((Tree.Root() + "/listed.txt").c_str());
    // No key is left for the failure box, so its wait throws and the box stays on the screen to be
    // read.
    Console.Keys("*Y");
    bool deleted = false;
    EXPECT_THROW(DeleteOneFile("C:\\LISTED.TXT", deleted), HeadlessKeysExhausted);
    EXPECT_TRUE(ScreenShows("Not deleted: C:\\LISTED.TXT"));
    EXPECT_TRUE(ScreenShows("No such file"));
    EXPECT_TRUE(ScreenShows("- PRESS ANY KEY -"));
}

// Lets a lambda with captures go where a plain function and a context pointer are wanted. The
// std::function behind the pointer must outlive the call.
std::string RunFunction(void* f) { return (*static_cast<std::function<std::string()>*>(f))(); }

TEST_F(FileDeleteTest, AFileInADirectoryWithoutWriteRightIsNotDeletedAndTheBoxSaysWhy) {
    Tree.File("locked/ro.txt", 5);
    for (const char* rel : {"", "locked", "locked/ro.txt"}) {
        std::string p = Tree.Root() + "/" + rel;
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
        }
    }
    // The file itself is left as it was made; the directory alone stands in the way of the delete.
    Tree.Chmod("locked", 0555);
    std::function<std::string()> body = [this]() {
        Console.Keys("*Y");
        bool deleted = false;
        // Findings are gathered as text and handed back through RunUnprivileged; an empty string
        // means that all went as expected.
        std::string out;
        try {
            DeleteOneFile("C:\\LOCKED\\RO.TXT", deleted);
            // Reached only when DeleteOneFile returns, which means that no failure box asked for a
            // third key.
            out += "no box waited for a key\n";
        } catch (const HeadlessKeysExhausted&) {
        }
        if (!ScreenShows("Not deleted: C:\\LOCKED\\RO.TXT")) out += "no failure box naming the file\n";
        if (!ScreenShows("You have no permission to delete it")) out += "no reason\n";
        if (!HostExists(Tree.Root() + "/locked/ro.txt")) out += "erased\n";
        return out;
    };
    bool skipped = false;
    std::string problems = RunUnprivileged(RunFunction, &body, skipped);
    if (skipped) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(problems, "");
}

}  // namespace
