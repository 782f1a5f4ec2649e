// Row 26 and the title: the host path as the host has it, made safe and fit.
#include "platform/console/noterow.h"
#include "platform/console/terminal_title.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

class HostNoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(HostNoteTest, ThePathIsKeptWholeUntilItIsTooWideThenItsEndIsKept) {
    std::string longName = "/srv/" + std::string(60, 'a') + "/Long Directory Name With Spaces";
    const struct {
        std::string Path;
        std::wstring Row;
    } cases[] = {
        {"/home/me/Documents", L"/home/me/Documents"},
        {"/home/me/Ünïcødé Dir", L"/home/me/Ünïcødé Dir"},
        {"/a/tab\there", L"/a/tab\\011here"},         // control bytes escaped
        {"/a/esc\033]2;x\007", L"/a/esc\\033]2;x\\007"},  // never reaches the terminal as a sequence
        {"/a/bad\xff", L"/a/bad\\377"},                 // not UTF-8: shown as its byte
        {longName, L"..." + std::wstring(45, L'a') + L"/Long Directory Name With Spaces"},
    };
    for (const auto& c : cases) {
        std::wstring row = HostNoteRow(c.Path, 80);
        EXPECT_EQ(row, c.Row) << c.Path;
        EXPECT_LE(HostNoteCells(row), 80) << c.Path;
    }
}

// A bidi-aware row or title bar would show these paths reordered or with
// unseen characters: both show the escapes instead, as for a control byte.
TEST_F(HostNoteTest, RowAndTitleEscapeBidirectionalAndInvisibleCharacters) {
    const struct {
        std::string Path;
        std::wstring Row;
        std::string Title;
    } cases[] = {
        {"/srv/invoice\xe2\x80\xae" "fdp.exe", L"/srv/invoice\\342\\200\\256fdp.exe",
         "DORVA - /srv/invoice\\342\\200\\256fdp.exe"},  // U+202E right-to-left override
        {"/srv/\xe2\x81\xa7" "dir\xe2\x81\xa9", L"/srv/\\342\\201\\247dir\\342\\201\\251",
         "DORVA - /srv/\\342\\201\\247dir\\342\\201\\251"},  // U+2067, U+2069 isolate
        {"/srv/pay\xe2\x80\x8bpal", L"/srv/pay\\342\\200\\213pal", "DORVA - /srv/pay\\342\\200\\213pal"},  // U+200B
        {"/srv/\xef\xbb\xbf" "bom", L"/srv/\\357\\273\\277bom", "DORVA - /srv/\\357\\273\\277bom"},  // U+FEFF
        {"/srv/\xd8\x9cmark", L"/srv/\\330\\234mark", "DORVA - /srv/\\330\\234mark"},  // U+061C
        {"/srv/\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", L"/srv/\x5e9\x5dc\x5d5\x5dd",
         "DORVA - /srv/\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},  // Hebrew letters themselves stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostNoteRow(c.Path, 80), c.Row) << c.Path;
        EXPECT_EQ(TitleFor(c.Path), c.Title) << c.Path;
    }
}

TEST_F(HostNoteTest, WideCharactersCountTwoCells) {
    std::string wide;
    for (int i = 0; i < 50; i++) wide += "\xe6\x97\xa5";  // U+65E5, two cells each
    std::wstring row = HostNoteRow("/x/" + wide, 80);
    EXPECT_EQ(row.substr(0, 3), L"...");
    EXPECT_EQ(HostNoteCells(row), 79);  // 3 dots and 38 wide characters; a 39th would not fit
    EXPECT_EQ(row.back(), L'\x65e5');
}

TEST(TerminalTitleTest, SettableWhereTerminfoOrTheFamilySaysSo) {
    const struct {
        const char* Term;
        const char* Tsl;
        const char* Fsl;
        bool Settable;
        std::string Start, End;
    } cases[] = {
        {"xterm-256color", nullptr, nullptr, true, "\033]2;", "\007"},
        {"tmux-256color", "\033]0;", "\007", true, "\033]0;", "\007"},
        {"screen", nullptr, nullptr, true, "\033]2;", "\007"},
        {"vt100", nullptr, nullptr, false, "", ""},
        {"linux", nullptr, nullptr, false, "", ""},
        {"sun", "\033]l", "\033\\", true, "\033]l", "\033\\"},
        {nullptr, nullptr, nullptr, false, "", ""},
    };
    for (const auto& c : cases) {
        TitleWay way = TitleWayFor(c.Term, c.Tsl, c.Fsl);
        EXPECT_EQ(way.Settable, c.Settable) << (c.Term ? c.Term : "(none)");
        EXPECT_EQ(way.Start, c.Start);
        EXPECT_EQ(way.End, c.End);
    }
    EXPECT_EQ(TitleFor(""), "DORVA");
    EXPECT_EQ(TitleFor("/srv/a\007b"), "DORVA - /srv/a\\007b");
}

std::string Sent;
void Record(const std::string& bytes) { Sent += bytes; }

TEST(TerminalTitleTest, TheOwnTitleIsSavedOnceAndPutBackOnce) {
    Sent.clear();
    TitleWay way = TitleWayFor("xterm", nullptr, nullptr);
    TakeTitle(way, Record);
    TakeTitle(way, Record);  // already held: nothing more saved
    ShowTitle("/srv/data");
    ShowTitle("/srv/data");  // unchanged: not sent again
    EXPECT_EQ(TitleRestoreBytes(), "\033[23;0t");
    GiveTitleBack();
    GiveTitleBack();
    EXPECT_EQ(Sent, "\033[22;0t\033]2;DORVA - /srv/data\007\033[23;0t");
    EXPECT_EQ(TitleRestoreBytes(), "");
    ShowTitle("/elsewhere");  // not held: nothing
    EXPECT_EQ(Sent.find("elsewhere"), std::string::npos);
}

}  // namespace
