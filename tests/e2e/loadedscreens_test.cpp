// A loaded saved scan as a user meets it in a real terminal: every command
// that would reach the host through it says so in a box that a key closes,
// printing goes to a host drive, N goes to a host drive and back, F finds;
// the exported tree stays on disk as it was. A file of another tool that
// lacks a field leaves its column of the file list blank.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const Refusal = "Sorry, but drive D: is a saved scan:";

// Every path below `root` with its size (0 for a directory), sorted: what
// a command that reached the host would change.
std::vector<std::string> Listing(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        out.push_back(e.path().string() + " " + (e.is_regular_file() ? std::to_string(e.file_size()) : "dir"));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void MakeTree(FixtureDir& fixture) {
    fixture.File("tree/Documents/letter.txt", 2500);
    fixture.File("tree/src/main.c", 300);
    fixture.File("tree/readme.txt", 5);
    fixture.Dir("tree/work");
}

// One step as a user takes it: keys by tmux name, then text typed as it
// is, then what the screen shows (or no longer shows) once it is done.
struct Step {
    const char* What;
    std::string Keys;
    std::string Typed;
    std::string Shows;
    std::string Gone;
};

// False (the wait has failed the test, with the screen) at the first step
// whose screen does not come.
bool TakeSteps(TmuxSession& s, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        if (!step.Keys.empty()) s.SendKeys(step.Keys);
        if (!step.Typed.empty()) s.SendText(step.Typed);
        if (!step.Shows.empty() && !s.WaitFor(step.Shows)) return false;
        if (!step.Gone.empty() && !s.WaitUntilGone(step.Gone)) return false;
    }
    return true;
}

std::string Deletes(int n) {
    std::string keys;
    for (int i = 0; i < n; i++) keys += i ? " DC" : "DC";
    return keys;
}

TEST(LoadedScreensEndToEnd, WhatWouldReachTheHostIsRefusedAndTheRestWorks) {
    FixtureDir fixture;
    MakeTree(fixture);
    const std::string tree = fixture.Path() + "/tree";
    const std::string scan = fixture.Path() + "/scan.json";
    const std::string drives = "DORVA_DRIVES=C=" + fixture.Path() + " ";
    ASSERT_EQ(std::system((drives + DorvaCommand("-o " + scan + " " + tree)).c_str()), 0);
    const std::vector<std::string> before = Listing(tree);

    TmuxSession s;
    ASSERT_TRUE(s.Start(drives + DorvaCommand("-f " + scan), {}, 80, 26));
    ASSERT_TRUE(s.WaitFor("Report For Drive D:"));
    ASSERT_TRUE(s.WaitFor("└─ WORK"));
    // The bar starts on the line above ROOT: Down twice is \DOCUME~1.
    ASSERT_TRUE(TakeSteps(s, {
               {"to DOCUME~1", "Down Down", "", tree + "/Documents (saved scan)", ""},
               {"K on a directory", "K", "", Refusal, ""},
               {"a key closes the box", "x", "", "", Refusal},
               {"Enter opens the file list", "Enter", "", "LETTER   TXT", ""},
               {"K on a file", "K", "", Refusal, ""},
               {"closed", "x", "", "LETTER   TXT", Refusal},
               {"Enter on a file", "Enter", "", Refusal, ""},
               {"closed again", "x", "", "LETTER   TXT", Refusal},
               {"Esc leaves the list", "Escape", "", "", "LETTER   TXT"},
               {"F10", "F10", "", Refusal, ""},
               {"closed after F10", "x", "", "", Refusal},
               {"P to a file offers the loaded drive", "P", "", "Ready To Print", ""},
               {"FILE", "Right Right Enter", "", "D:\\DORVA.RPT", ""},
               {"its name is refused", "Enter", "", Refusal, ""},
               {"closed after P", "x", "", "", Refusal},
               {"P again", "P", "", "Ready To Print", ""},
               {"FILE again", "Right Right Enter", "", "D:\\DORVA.RPT", ""},
               {"a name on the host's drive", "", "C:\\R.RPT", "C:\\R.RPT", ""},
               {"the offered name's rest deleted", Deletes(12), "", "", "R.RPT.RPT"},
               {"printed", "Enter", "", "", "Please Enter The File Name"},
           }));
    ASSERT_TRUE(s.WaitFor(
        [&](const TmuxSession&) {
            const std::string text = HostFileText(fixture.Path() + "/R.RPT");
            return text.size() >= 3 && text.compare(text.size() - 3, 3, "\f\r\n") == 0;
        },
        "the whole report file on C:"));
    // The printout reads keys to see an Esc: the next key waits for its end.
    ASSERT_TRUE(s.WaitUntilGone("Printing... Press ESC to abort"));
    ASSERT_TRUE(s.WaitFor(tree + "/Documents (saved scan)"));
    EXPECT_NE(HostFileText(fixture.Path() + "/R.RPT").find("Report For Drive D:"), std::string::npos);
    ASSERT_TRUE(TakeSteps(s, {
               {"N lists the saved scan", "N", "", "D: Saved Scan From: " + scan, ""},
               {"to the host drive", "c", "", "Report For Drive C:", ""},
               {"its report", "", "", "└─ TREE", ""},
               {"N again", "N", "", "D: Saved Scan From: " + scan, ""},
               {"back to the saved scan", "d", "", "Report For Drive D:", ""},
               {"F", "F", "", "Enter Directory To Find", ""},
               {"finds WORK", "", "WORK", "", ""},
               {"the bar on it", "Enter", "", tree + "/work (saved scan)", "Enter Directory To Find"},
           }));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored());
    EXPECT_EQ(Listing(tree), before) << "the exported tree is as it was";
}

// The other tools' files hold less of a file than an export: gdu no mode
// (no attributes), ncdu without -e neither mode nor time. Their columns are
// blank; the size is there.
TEST(LoadedScreensEndToEnd, AFieldTheFileLacksLeavesItsColumnBlank) {
    const struct {
        const char* Tool;
        const char* Export;  // writes the scan of the tree to FILE
        bool HasTime;
    } tools[] = {
        {"gdu", "gdu -o FILE TREE >/dev/null 2>&1", true},
        {"ncdu", "ncdu -q -o FILE TREE >/dev/null 2>&1", false},
    };
    bool ran = false;
    for (const auto& t : tools) {
        SCOPED_TRACE(t.Tool);
        if (std::system((std::string("command -v ") + t.Tool + " >/dev/null").c_str()) != 0) continue;
        ran = true;
        FixtureDir fixture;
        MakeTree(fixture);
        const std::string tree = fixture.Path() + "/tree";
        const std::string scan = fixture.Path() + "/scan.json";
        std::string command = t.Export;
        command.replace(command.find("FILE"), 4, scan);
        command.replace(command.find("TREE"), 4, tree);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        TmuxSession s;
        ASSERT_TRUE(s.Start("DORVA_DRIVES=C=" + fixture.Path() + " " + DorvaCommand("-f " + scan), {}, 80, 26));
        ASSERT_TRUE(s.WaitFor("Report For Drive D:"));
        ASSERT_TRUE(TakeSteps(s, {
                   {"F", "F", "", "Enter Directory To Find", ""},
                   {"DOCUME~1", "", "DOCUME~1", "", ""},
                   {"the bar on it", "Enter", "", tree + "/Documents (saved scan)", "Enter Directory To Find"},
                   {"its file list", "Enter", "", "LETTER   TXT", ""},
               }));
        std::string row;
        for (const std::string& r : s.Screen()) {
            if (r.find("LETTER   TXT") != std::string::npos) row = r;
        }
        const size_t name = row.find("LETTER   TXT");
        ASSERT_NE(name, std::string::npos) << s.Dump();
        // From the name to the box's frame: the size, then the time if the
        // file has one, and no attributes.
        std::string cells = row.substr(name, row.rfind("║") - name);
        cells.erase(cells.find_last_not_of(' ') + 1);
        EXPECT_NE(cells.find("2,500"), std::string::npos) << cells;
        EXPECT_EQ(cells.find("∙"), std::string::npos) << "no attributes made up: " << cells;
        if (t.HasTime) {
            EXPECT_TRUE(cells.size() > 2 && (cells.substr(cells.size() - 2) == "am" || cells.substr(cells.size() - 2) == "pm"))
                << cells;
        } else {
            EXPECT_EQ(cells.substr(cells.size() - 5), "2,500") << "no date or time made up: " << cells;
        }
        s.SendKeys("Escape");
        ASSERT_TRUE(s.WaitUntilGone("LETTER   TXT"));
        s.SendKeys("Escape");
        EXPECT_EQ(s.WaitExit(), 0);
    }
    if (!ran) GTEST_SKIP() << "neither gdu nor ncdu is installed";
}

}  // namespace
