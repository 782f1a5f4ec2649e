// Inside the file services: the threads of a tree's export and the join of
// what they write. Each task writes the text of a part of the tree (a
// subtree, or a run of a large directory's entries) into a piece; a piece
// is a list of text chunks and of the pieces of the tasks it handed out,
// in the file's order. The calling thread writes the pieces out in that
// order as they fill, so the file is the same bytes one walk would write,
// and holds at most about a budget of text written ahead: beyond it, text
// far from where the file stands goes to a scratch file until the writer
// reaches it, and when that cannot be (or the file's reader takes nothing)
// a task that runs too far ahead waits (or, while it waits, does a task
// that comes before its own). Not for use above platform/.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

struct ExportPiece;
struct ExportPart;
struct SpillWindow;

// What a task is, to the join: the piece it fills. The walk derives its own.
struct ExportTask {
    virtual ~ExportTask() = default;
    ExportPiece* Out = nullptr;
};

struct ExportJoinSettings {
    int Workers = 1;
    size_t Budget = 1 << 20;  // bytes of text held ahead of the file, about
    size_t Chunk = 16 << 10;  // a task hands its text on in chunks of this
    // Tasks waiting to be taken: below this, a walk hands out subtrees
    // (up to four times as many for the piece the file needs next).
    size_t Queued = 1;
    // How many tasks deep a waiting worker goes into tasks that come
    // before its own.
    int Nesting = 2;
    // Over the budget, at most this much text goes to the scratch file.
    uint64_t SpillMost = uint64_t(1) << 30;
};

// Runs a task on the thread given it; `direct`: no task may be handed out
// (the writer's own thread runs it, writing straight to the file).
using ExportRun = void (*)(ExportTask& task, int depth, bool direct, void* context);

class ExportJoin {
public:
    ExportJoin(const ExportJoinSettings& settings, ExportRun run, void* context);
    ~ExportJoin();
    ExportJoin(const ExportJoin&) = delete;
    ExportJoin& operator=(const ExportJoin&) = delete;

    // Starts the workers on the first task and writes every piece in order
    // through `write` (text to add; with `flush`, what is held goes out);
    // false when a write failed, after which the workers stop.
    // Spilled text comes through `spilled`: the bytes [at, at + n) of fd,
    // after what was written before.
    using WriteOut = bool (*)(std::string_view text, bool flush, void* context);
    using WriteFrom = bool (*)(int fd, off_t at, size_t n, void* context);
    bool Write(std::unique_ptr<ExportTask> first, WriteOut write, WriteFrom spilled, void* writeContext);

    // For the tasks:
    // Whether a walk filling `piece` should hand out a subtree now rather
    // than walk it: when few tasks wait to be taken, or (up to four times
    // as many) when it fills the piece the writer is at, so that the work
    // the file needs next is shared out finely and the rest coarsely.
    bool WantsTasks(const ExportPiece* piece) const {
        size_t queued = QueuedCount.load(std::memory_order_relaxed);
        if (queued < Settings.Queued) return true;
        return queued < 4 * Settings.Queued && piece == WantedNow.load(std::memory_order_relaxed);
    }
    // The text so far goes to the task's piece, then the new task's piece;
    // the task waits to be taken.
    void Hand(ExportPiece* from, std::string& text, std::unique_ptr<ExportTask> task);
    // The text so far goes to the piece; may wait while the text ahead of
    // the file is over the budget.
    void Pass(ExportPiece* to, std::string& text, int depth);
    // The task's last text: its piece is whole.
    void Finish(ExportPiece* piece, std::string& text);
    // A write failed: every walk stops where it is.
    bool Stopped() const { return Stop.load(std::memory_order_relaxed); }
    size_t Chunk() const { return Settings.Chunk; }

private:
    void Work(int number);
    // A task this thread may take now (lock held), or null: the wanted
    // piece's first, else the first in the file's order while under the
    // budget, or while over it one before `before` (a waiting task's piece).
    std::unique_ptr<ExportTask> TakeLocked(const ExportPiece* before, int depth);
    void RunNested(std::unique_lock<std::mutex>& lock, std::unique_ptr<ExportTask> task, int depth);
    void WantLocked(ExportPiece* piece);
    void PushLocked(ExportPiece* to, std::string& text);
    bool WriterStuck() const;
    bool MaySpill(const ExportPiece* to);
    size_t Spill(const ExportPiece* to, const std::string& text, int& file, off_t& at);
    bool WriteSpilled(const ExportPart& part, SpillWindow& window, WriteOut write, WriteFrom spilled,
                      void* writeContext);
    void AddLocked(ExportPiece* to, std::string& text, int file, off_t spillAt, size_t spilled);

    ExportJoinSettings Settings;
    ExportRun Run;
    void* Context;
    std::mutex M;
    std::condition_variable WriterWake, WorkerWake;
    std::vector<std::unique_ptr<ExportTask>> Queue;
    std::atomic<size_t> QueuedCount{0};
    ExportPiece* Wanted = nullptr;  // the piece the writer is at
    std::atomic<const ExportPiece*> WantedNow{nullptr};  // the same, for WantsTasks
    bool WriterWaits = false;
    size_t Ahead = 0;      // text handed on and not yet taken by the writer
    // Ahead went over the budget and is not yet down to half of it.
    std::atomic<bool> Over{false};
    // Over the budget, text of pieces the writer is not at goes to a
    // scratch file rather than waiting for the writer, while it takes it.
    // One file per worker: writes to one file would wait for each other.
    struct ScratchFile {
        int Fd = -1;
        bool Tried = false;
        uint64_t End = 0;
        // Every byte before it written (or never to be read): the writer
        // reads ahead up to there.
        std::atomic<uint64_t> Written{0};
    };
    std::unique_ptr<ScratchFile[]> Scratch;  // a worker's own, by its number
    std::atomic<uint64_t> Spilled{0};
    std::atomic<bool> ScratchFailed{false};
    std::atomic<int64_t> WriteSince{0};  // the writer's write began then (ms), 0: none
    std::atomic<int> Waiting{0};  // workers waiting for work or for the writer
    int Stuck = 0;         // of those, waiting as deep in tasks as they may go
    std::atomic<bool> Stop{false};
    std::vector<std::thread> Threads;
};
