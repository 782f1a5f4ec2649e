// Printing to a file: the name offered, the overwrite question, and names
// that cannot be created.
#include "print_fixture.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace printtest;
namespace fs = std::filesystem;

const std::string ToFile = Right + Right + Enter;

bool HostExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

TEST_F(PrintTest, TheOfferedNameIsTheDrivesRootAndTheReportGoesThere) {
    Print(ToFile + Enter);
    int asked = Log.LastShowing("Please Enter The File Name To Print To:");
    ASSERT_GE(asked, 0);
    EXPECT_EQ(Log.Text(size_t(asked), 14, 10, 70),
              "║    T:\\DORVA.RPT∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙     ║");
    EXPECT_EQ(HostFileText(Host("DORVA.RPT")), Printout(StoredLines()));
}

TEST_F(PrintTest, ATypedNameIsUpperCasedAndMayNameADirectory) {
    Tree.Dir("sub");
    Print(ToFile + TypedName("t:\\sub\\tree.txt"));
    EXPECT_EQ(HostFileText(Host("sub/TREE.TXT")), Printout(StoredLines()));
    // The drive may be left out: the current one is meant.
    Tree.Dir("other");
    Print(ToFile + TypedName("\\other\\tree.txt"));
    EXPECT_EQ(HostFileText(Host("other/TREE.TXT")), Printout(StoredLines()));
}

TEST_F(PrintTest, AnExistingFileIsOverwrittenOnlyOnYes) {
    Tree.FileText("DORVA.RPT", "old report");
    Print(ToFile + Enter + "n");
    EXPECT_TRUE(Log.Showed("ERROR! File exists already!"));
    EXPECT_TRUE(Log.Showed("Overwrite old file?"));
    EXPECT_EQ(HostFileText(Host("DORVA.RPT")), "old report");
    Print(ToFile + Enter + "y");
    EXPECT_EQ(HostFileText(Host("DORVA.RPT")), Printout(StoredLines()));
}

TEST_F(PrintTest, NoNameOrEscPrintsNothing) {
    struct Case {
        const char* Name;
        std::string Keys;
    } cases[] = {
        {"Esc in the prompt", ToFile + Esc},
        {"Esc after typing", ToFile + "T:\\X.RPT" + Esc},
        {"name deleted", ToFile + TypedName("")},
        {"only blanks", ToFile + TypedName("    ")},
    };
    for (const Case& c : cases) {
        // No box may follow: it would wait for a key that is not there.
        Print(c.Keys);
        EXPECT_TRUE(fs::is_empty(Tree.Root())) << c.Name;
        EXPECT_FALSE(Log.Showed("File Creation Error!")) << c.Name;
    }
}

TEST_F(PrintTest, ANameThatCannotBeCreatedIsABadName) {
    TempTree outside;
    outside.FileText("victim.txt", "keep me");
    outside.Dir("elsewhere");
    Tree.Dir("sub");
    Tree.Link("link.txt", outside.Root() + "/victim.txt");
    Tree.Link("linkdir", outside.Root() + "/elsewhere");
    struct Case {
        const char* Name;
        std::string Keys;
    } cases[] = {
        {"no such directory", TypedName("T:\\NODIR\\R.RPT")},
        {"no such drive", TypedName("Q:\\R.RPT")},
        {"a wildcard", TypedName("T:\\R?.RPT")},
        {"not an 8.3 name", TypedName("T:\\LONGERTHAN8.RPT")},
        {"a directory", TypedName("T:\\SUB")},
        {"the root", TypedName("T:\\")},
        {"through a linked directory", TypedName("T:\\LINKDIR\\R.RPT")},
        {"a link, overwrite said yes", TypedName("T:\\LINK.TXT") + "y"},
        {"a host path", TypedName("/tmp/r.rpt")},
    };
    for (const Case& c : cases) {
        Log.Screens.clear();
        Print(ToFile + c.Keys + " ");
        EXPECT_TRUE(Log.Showed("File Creation Error! (Bad Name?)")) << c.Name;
        EXPECT_TRUE(Log.Showed("- PRESS ANY KEY -")) << c.Name;
        EXPECT_FALSE(Log.Showed("Printing... Press ESC to abort")) << c.Name;
    }
    EXPECT_EQ(HostFileText(outside.Root() + "/victim.txt"), "keep me");
    EXPECT_TRUE(fs::is_empty(outside.Root() + "/elsewhere"));
    EXPECT_FALSE(HostExists(Host("R.RPT")));
    EXPECT_FALSE(HostExists("/tmp/r.rpt"));
    EXPECT_FALSE(HostExists("/tmp/R.RPT"));
}

TEST_F(PrintTest, DotsStopAtTheRootOfTheDrive) {
    // A drive one level below the temporary tree: nothing may land beside it.
    Tree.Dir("drive");
    UseDrives("T=" + Host("drive"));
    Print(ToFile + TypedName("T:\\..\\..\\ESCAPED.RPT"));
    EXPECT_FALSE(HostExists(Host("ESCAPED.RPT")));
    EXPECT_TRUE(HostExists(Host("drive/ESCAPED.RPT")));
}

}  // namespace
