// What the printing tests share: a drive T: on a temporary tree, a small
// report in the line table, keys by name, and the printout expected.
#pragma once

#include "state/colours.h"
#include "state/state.h"
#include "platform/host/cp437.h"
#include "support/headless_console.h"
#include "platform/host/printerport.h"
#include "report/printdialog.h"
#include "scan/linetable.h"
#include "scan/reportheader.h"
#include "support/screen_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace printtest {

const std::string Up("\0H", 2), Down("\0P", 2), Left("\0K", 2), Right("\0M", 2), Del("\0S", 2);
const std::string Enter = "\r", Esc = "\x1b";

inline std::string Cp(const std::string& utf8) { return Utf8ToCp437(utf8, '?'); }

// A name typed over the offered one: the rest of that one is deleted.
inline std::string TypedName(const std::string& name) {
    std::string keys = name;
    for (int i = 0; i < 50; i++) keys += Del;
    return keys + Enter;
}

// The stored lines of the report as CP437, in order.
inline std::vector<std::string> StoredLines() {
    std::vector<std::string> lines;
    for (int i = 1; i <= LastLine(); i++) lines.emplace_back(LineTextOf(i));
    return lines;
}

// What a destination gets for these lines: each with CR LF, then a form feed.
inline std::string Printout(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out + "\f\r\n";
}

class PrintTest : public ScreenTest {
protected:
    TempTree Tree;

    void SetUp() override {
        ScreenTest::SetUp();
        UseDrives("T=" + Tree.Root());
        SelectedDrive = 20;
        DriveText = "T:";
        ::unsetenv("DORVA_LPT1");
        ::unsetenv("DORVA_LPT2");
        StoreReport(24);
    }
    void TearDown() override {
        ReleaseReportLines();
        EmptyLineTable();
        ::unsetenv("DORVA_LPT1");
        ::unsetenv("DORVA_LPT2");
        UseDrives("");
        PrinterTimeoutMs = 20000;
    }

    // A report of `lines` lines (at least 24) with the drawing characters
    // of real reports; its footer's figures are made up.
    static void StoreReport(int lines) {
        ReleaseReportLines();
        EmptyLineTable();
        AddReportHeader();
        AddReportLine(Cp("ROOT · · · · · · · · · · · ·  │    150 k │  2,962 k │    10 │"), "*");
        for (int i = 8; i < lines; i++) {
            std::string name = std::string("D") + std::to_string(i);
            AddReportLine(Cp(std::string(i + 1 < lines ? "├─ " : "└─ ") + name + " · · · · · │      1 k │    -     │     1 │"),
                          std::string("\\") + name);
        }
        AddReportLine(" Free on drive:  12,345 k  of  67,890 k", "*");
        LineCount++;
    }

    // Runs the command over the keys, which must all be used.
    void Print(const std::string& keys) {
        Con.Keys(keys);
        LastKey = 'P';
        PrintReport();
        EXPECT_EQ(Con.KeysLeft(), 0u) << "keys left over";
        EXPECT_EQ(LastKey, ' ');
    }

    std::string Host(const std::string& rel) const { return Tree.Root() + "/" + rel; }
};

}  // namespace printtest
