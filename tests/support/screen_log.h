// Every screen a headless console presented, kept whole, for tests of
// boxes that are gone again by the time the call under test returns.
#pragma once

#include "state/colours.h"
#include "platform/console/console.h"
#include "platform/host/cp437.h"
#include "support/headless_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Whether the console's text window is the main view's list: columns 1
// to 80, rows 2 to 25 (where every command must leave it).
inline bool TextWindowIsMainArea() {
    ConWindowRect w = ConCurrentWindow();
    return w.X1 == 1 && w.Y1 == 2 && w.X2 == 80 && w.Y2 == 25;
}

struct ScreenLog {
    // The cells (character, attribute) of each presented screen.
    std::vector<std::vector<uint8_t>> Screens;

    void Attach(HeadlessConsole& con) {
        Con = &con;
        con.OnPresent = [](const uint8_t* cells, void* context) {
            auto* log = static_cast<ScreenLog*>(context);
            log->Screens.emplace_back(cells, cells + ScreenBytes);
            log->Answer();
        };
        con.PresentContext = this;
    }

    // Types `keys` each time `text` comes onto the screen, up to `times`
    // times: for boxes that come while keys already queued would be read
    // by someone else first (the printing loop reads any waiting key).
    void AnswerWhenShown(const std::string& text, const std::string& keys, int times = 1) {
        Answers.push_back({text, keys, times, false});
    }
    // How many answers of the text are still unused.
    int AnswersLeft(const std::string& text) const {
        int left = 0;
        for (const Pending& a : Answers) {
            if (a.Text == text) left += a.Times;
        }
        return left;
    }
    // Columns x1..x2 of row y of presented screen n, as UTF-8 (1-based).
    std::string Text(size_t n, int y, int x1 = 1, int x2 = ScreenColumns) const {
        std::string cp;
        for (int x = x1; x <= x2; x++) cp.push_back(static_cast<char>(Char(n, x, y)));
        return Cp437ToUtf8(cp, false);
    }
    uint8_t Char(size_t n, int x, int y) const { return Screens[n][size_t((y - 1) * 160 + (x - 1) * 2)]; }
    uint8_t Attr(size_t n, int x, int y) const { return Screens[n][size_t((y - 1) * 160 + (x - 1) * 2 + 1)]; }
    // The last presented screen that showed this text (UTF-8) within one
    // row, or -1.
    int LastShowing(const std::string& utf8) const {
        for (size_t n = Screens.size(); n-- > 0;) {
            for (int y = 1; y <= ScreenRows; y++) {
                if (Text(n, y).find(utf8) != std::string::npos) return static_cast<int>(n);
            }
        }
        return -1;
    }
    bool Showed(const std::string& utf8) const { return LastShowing(utf8) >= 0; }

private:
    struct Pending {
        std::string Text, Keys;
        int Times;
        bool Shown;  // on the previous screen
    };
    std::vector<Pending> Answers;
    HeadlessConsole* Con = nullptr;

    bool LastScreenShows(const std::string& utf8) const {
        for (int y = 1; y <= ScreenRows; y++) {
            if (Text(Screens.size() - 1, y).find(utf8) != std::string::npos) return true;
        }
        return false;
    }
    void Answer() {
        for (Pending& a : Answers) {
            if (a.Times <= 0) continue;
            bool shown = LastScreenShows(a.Text);
            if (shown && !a.Shown) {
                Con->Keys(a.Keys);
                a.Times--;
            }
            a.Shown = shown;
        }
    }
};

// A headless console in the program's colours, every screen it presents
// logged.
class ScreenTest : public ::testing::Test {
protected:
    HeadlessConsole Con;
    ScreenLog Log;
    void SetUp() override {
        InitColourSets();
        Log.Attach(Con);
    }
};
