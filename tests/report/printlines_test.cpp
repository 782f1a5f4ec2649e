// The printout: its bytes, its form feed, the gauge, Esc, and what a
// failing printer does.
#include "print_fixture.h"

#include "ui/format.h"

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace printtest;

const std::string ToLpt1 = Enter, ToLpt2 = Right + Enter;
const std::string LineDrawNo = Down + Right;  // leaves the pointer on line draw

TEST_F(PrintTest, LineDrawKeepsTheBytesAsStored) {
    ::setenv("DORVA_LPT2", Host("lpt2.out").c_str(), 1);
    Print(ToLpt2);
    std::string out = HostFileText(Host("lpt2.out"));
    EXPECT_EQ(out, Printout(StoredLines()));
    // The drawing characters are code page 437 bytes.
    EXPECT_NE(out.find(Cp("├─ D8 · ·")), std::string::npos);
}

TEST_F(PrintTest, WithoutLineDrawTheLinesArePlainAscii) {
    Print(Right + Right + LineDrawNo + Enter + Enter);  // FILE, NO, the name offered
    std::vector<std::string> ascii;
    for (const std::string& line : StoredLines()) ascii.push_back(AsciiLineText(line));
    std::string out = HostFileText(Host("DORVA.RPT"));
    EXPECT_EQ(out, Printout(ascii));
    EXPECT_NE(out.find("|- D8 . . . . . |      1 k |    -     |     1 |\r\n"), std::string::npos);
    EXPECT_NE(out.find("\\- D23 . . . . . |"), std::string::npos);
    EXPECT_NE(out.find("------------------------------|-----------|"), std::string::npos);
    for (unsigned char c : out) EXPECT_LT(c, 128);
}

TEST_F(PrintTest, APipeGetsUtf8Text) {
    ::setenv("DORVA_LPT1", ("|cat > '" + Host("piped.txt") + "'").c_str(), 1);
    Print(ToLpt1);
    std::string expect;
    for (const std::string& line : StoredLines()) expect += Cp437ToUtf8(line, false) + "\n";
    EXPECT_EQ(HostFileText(Host("piped.txt")), expect + "\f\n");
}

TEST_F(PrintTest, TheGaugeFillsAndIsShownOnlyWhenItMoves) {
    ::setenv("DORVA_LPT2", "/dev/null", 1);
    std::string full;
    for (int i = 0; i < 40; i++) full += "█";
    auto presentsFor = [&](int lines) {
        StoreReport(lines);
        Log.Screens.clear();
        Print(ToLpt2);
        EXPECT_TRUE(Log.Showed("Printing... Press ESC to abort"));
        EXPECT_TRUE(Log.Showed(full)) << "full when the last line has gone out, " << lines;
        return Log.Screens.size();
    };
    size_t small = presentsFor(24);
    size_t large = presentsFor(5000);
    // 40 steps of the gauge at most, whatever the length of the report.
    EXPECT_LE(large, small + 40);
}

TEST_F(PrintTest, EscStopsAfterTheLineBeingWrittenAndTheFormFeedFollows) {
    ::setenv("DORVA_LPT2", Host("lpt2.out").c_str(), 1);
    Print(ToLpt2 + Esc);
    std::vector<std::string> lines = StoredLines();
    EXPECT_EQ(HostFileText(Host("lpt2.out")), Printout({lines[0]}));
    // Other keys are read and do not stop it; an extended key is read whole.
    Print(ToLpt2 + "x" + std::string("\0;", 2));
    EXPECT_EQ(HostFileText(Host("lpt2.out")), Printout(lines));
}

const std::string Halt = "Want to halt printing?";

TEST_F(PrintTest, AFailedLineAsksWhetherToHalt) {
    ::setenv("DORVA_LPT2", "/dev/full", 1);
    // Y stops at the first failed line; no other box follows (it would
    // wait for a key that is not there).
    Log.AnswerWhenShown(Halt, "y");
    Print(ToLpt2);
    EXPECT_EQ(Log.AnswersLeft(Halt), 0);
    int asked = Log.LastShowing(Halt);
    ASSERT_GE(asked, 0);
    EXPECT_NE(Log.Text(size_t(asked), 5).find("-- PRINTING ERROR --"), std::string::npos);
    EXPECT_NE(Log.Text(size_t(asked), 8).find("Y - YES    N - No"), std::string::npos);
    // N goes on: every line fails and is asked about once; the form feed,
    // which fails too, is not asked about again.
    Log.AnswerWhenShown(Halt, "n", 24);
    Print(ToLpt2);
    EXPECT_EQ(Log.AnswersLeft(Halt), 0);
}

// Passes every screen on to the log and, once the halt question is up,
// lets the command behind the pipe start reading.
struct StartReadingAtTheQuestion {
    void (*LogPresent)(const uint8_t*, void*) = nullptr;
    void* LogContext = nullptr;
    std::string Go;
    static void Present(const uint8_t* cells, void* context) {
        auto* self = static_cast<StartReadingAtTheQuestion*>(context);
        self->LogPresent(cells, self->LogContext);
        std::string cp(reinterpret_cast<const char*>(cells), ScreenBytes);
        std::string text;
        for (size_t i = 0; i < cp.size(); i += 2) text.push_back(cp[i]);
        if (text.find(Halt) != std::string::npos) std::ofstream(self->Go) << "go";
    }
};

TEST_F(PrintTest, YToACommandThatReadsNothingStopsAtOnceAndLeavesItToItself) {
    // The command reads nothing until the question is asked. Anything that
    // still waited on it after Y would find it reading then: the form feed
    // would reach it, and its end would be waited for and reaped.
    ::setenv("DORVA_LPT1",
             ("|echo $$ > '" + Host("pid.txt") + "'; while [ ! -e '" + Host("go") +
              "' ]; do sleep 0.02; done; cat > '" + Host("got.txt") + "'; touch '" + Host("done") + "'")
                 .c_str(),
             1);
    PrinterTimeoutMs = 1000;
    StoreReport(3000);
    Log.AnswerWhenShown(Halt, "y");
    StartReadingAtTheQuestion hook{Con.OnPresent, Con.PresentContext, Host("go")};
    Con.OnPresent = StartReadingAtTheQuestion::Present;
    Con.PresentContext = &hook;
    Print(ToLpt1);
    EXPECT_EQ(Log.AnswersLeft(Halt), 0);
    for (int i = 0; i < 2000 && ::access(Host("done").c_str(), F_OK) != 0; i++) {
        ::usleep(10 * 1000);
    }
    ASSERT_EQ(::access(Host("done").c_str(), F_OK), 0) << "the command went on by itself";
    EXPECT_EQ(HostFileText(Host("got.txt")).find('\f'), std::string::npos) << "no form feed after Y";
    // Not waited for: it is still there to be reaped.
    pid_t pid = pid_t(std::stol(HostFileText(Host("pid.txt"))));
    EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
}

TEST_F(PrintTest, ACommandThatEndsEarlyIsAFailedLine) {
    // The command ends after 3 lines; the report is far more than a pipe
    // holds, so a later line fails.
    ::setenv("DORVA_LPT1", ("|head -n 3 > '" + Host("head.txt") + "'").c_str(), 1);
    PrinterTimeoutMs = 2000;
    StoreReport(3000);
    Log.AnswerWhenShown(Halt, "y");
    Print(ToLpt1);
    EXPECT_EQ(Log.AnswersLeft(Halt), 0);
    std::vector<std::string> lines = StoredLines();
    std::string expect;
    for (int i = 0; i < 3; i++) expect += Cp437ToUtf8(lines[size_t(i)], false) + "\n";
    EXPECT_EQ(HostFileText(Host("head.txt")), expect);
}

TEST_F(PrintTest, APrinterThatCannotBeOpenedIsACreationError) {
    struct Case {
        const char* Target;
        const char* Told;
    } cases[] = {{"/nonexistent-dir/lp", "File Creation Error! (Bad Name?)"},
                 // A device that is not there: the port and its setting are named.
                 {"/dev/no-such-printer", "Printer Port LPT2 Is Not Connected!"},
                 {"|no-such-print-command", "Printer Command \"no-such-print-command\" Not Found!"}};
    for (const Case& c : cases) {
        ::setenv("DORVA_LPT2", c.Target, 1);
        Log.Screens.clear();
        Print(ToLpt2 + " ");
        EXPECT_TRUE(Log.Showed(c.Told)) << c.Target;
        EXPECT_FALSE(Log.Showed("Printing...")) << c.Target;
    }
}

TEST_F(PrintTest, ACommandThatFailsIsToldAtTheEnd) {
    ::setenv("DORVA_LPT1", "|cat > /dev/null; exit 3", 1);
    Log.AnswerWhenShown("-- PRINTING ERROR --", " ");
    Print(ToLpt1);
    int told = Log.LastShowing("-- PRINTING ERROR --");
    ASSERT_GE(told, 0);
    EXPECT_NE(Log.Text(size_t(told), 7).find("- PRESS ANY KEY -"), std::string::npos);
    EXPECT_FALSE(Log.Showed("Want to halt printing?"));
    // A command that succeeds is not.
    ::setenv("DORVA_LPT1", "|cat > /dev/null", 1);
    Log.Screens.clear();
    Print(ToLpt1);
    EXPECT_FALSE(Log.Showed("-- PRINTING ERROR --"));
}

}  // namespace
