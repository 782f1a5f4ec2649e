#include "platform/host/exportjoin.h"

#include "platform/host/hostfd.h"
#include "platform/host/scratchfile.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// One element of a piece: text, or the piece of a task handed out there.
struct ExportPart {
    std::string Text;
    std::unique_ptr<ExportPiece> Child;
    // Or text moved to the scratch file: its bytes [SpillAt, SpillAt + Spilled).
    int SpillFile = -1;  // the worker's number
    off_t SpillAt = 0;
    size_t Spilled = 0;
};

struct ExportPiece {
    // Not yet taken by the writer, who takes them all at once: a vector,
    // since most pieces hold a part or two and a deque costs half a KB.
    std::vector<ExportPart> Parts;
    // Where the piece stands in the file: its parent's key and the number
    // of the part it is there. Compared as vectors, an earlier key is
    // earlier in the file (a prefix, a parent, comes first).
    std::vector<uint32_t> Key;
    uint32_t Handed = 0;  // parts added so far
    bool Started = false;  // its task has been taken
    bool Done = false;     // its task added its last part
    bool ProducerWaits = false;
};

ExportJoin::ExportJoin(const ExportJoinSettings& settings, ExportRun run, void* context)
    : Settings(settings), Run(run), Context(context) {}

ExportJoin::~ExportJoin() {
    {
        std::lock_guard<std::mutex> lock(M);
        Stop.store(true, std::memory_order_relaxed);
    }
    WorkerWake.notify_all();
    for (std::thread& t : Threads) t.join();
    for (int i = 0; Scratch && i < Settings.Workers; i++)
        if (Scratch[size_t(i)].Fd >= 0) ::close(Scratch[size_t(i)].Fd);
}

namespace {

int64_t NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

// The number of the worker running on this thread; -1 on the writer's.
thread_local int ThisWorker = -1;

// A reader that takes nothing for a while (a pipe nobody reads) makes the
// walks wait rather than fill the disk: the writer has been in one write
// for long. A write to a file takes a while too, but not that long.
bool ExportJoin::WriterStuck() const {
    int64_t since = WriteSince.load(std::memory_order_relaxed);
    return since != 0 && NowMs() - since > 100;
}

bool ExportJoin::MaySpill(const ExportPiece* to) {
    if (!Over.load(std::memory_order_relaxed) || to == WantedNow.load(std::memory_order_relaxed)) return false;
    if (ThisWorker < 0 || Spilled.load(std::memory_order_relaxed) >= Settings.SpillMost) return false;
    if (WriterStuck()) return false;
    ScratchFile& own = Scratch[size_t(ThisWorker)];
    if (!own.Tried) {
        own.Tried = true;
        own.Fd = MakeScratchFile("dorva-export");
        if (own.Fd < 0) ScratchFailed.store(true, std::memory_order_relaxed);
    }
    return own.Fd >= 0;
}

void ExportJoin::AddLocked(ExportPiece* to, std::string& text, int file, off_t spillAt, size_t spilled) {
    if (spilled == 0) {
        PushLocked(to, text);
        return;
    }
    to->Parts.push_back(ExportPart{std::string(), nullptr, file, spillAt, spilled});
    to->Handed++;
    text.clear();
    if (to == Wanted && WriterWaits) WriterWake.notify_one();
}

// Moves the text to this worker's scratch file when it is to be spilled;
// gives its place there (nothing spilled: it stays in memory).
size_t ExportJoin::Spill(const ExportPiece* to, const std::string& text, int& file, off_t& at) {
    if (text.empty() || !MaySpill(to)) return 0;
    ScratchFile& own = Scratch[size_t(ThisWorker)];
    at = off_t(own.End);
    file = ThisWorker;
    own.End += text.size();  // a failed write leaves a hole that is never read
    bool written = WriteWholeAt(own.Fd, text.data(), text.size(), at);
    own.Written.store(own.End, std::memory_order_release);
    if (!written) return 0;
    Spilled.fetch_add(text.size(), std::memory_order_relaxed);
    return text.size();
}

void ExportJoin::PushLocked(ExportPiece* to, std::string& text) {
    if (text.empty()) return;
    Ahead += text.size();
    if (Ahead > Settings.Budget) Over.store(true, std::memory_order_relaxed);
    to->Parts.push_back(ExportPart{std::move(text), nullptr});
    to->Handed++;
    text.clear();
    if (to == Wanted && WriterWaits) WriterWake.notify_one();
}

void ExportJoin::WantLocked(ExportPiece* piece) {
    Wanted = piece;
    WantedNow.store(piece, std::memory_order_relaxed);
    if ((piece->ProducerWaits || !piece->Started) && Waiting > 0) WorkerWake.notify_all();
}

std::unique_ptr<ExportTask> ExportJoin::TakeLocked(const ExportPiece* before, int depth) {
    if (Queue.empty()) return nullptr;
    size_t pick = Queue.size();
    if (Wanted != nullptr && !Wanted->Started && depth <= Settings.Nesting + 1) {
        for (size_t i = 0; i < Queue.size(); i++)
            if (Queue[i]->Out == Wanted) pick = i;
    }
    if (pick == Queue.size() && depth <= Settings.Nesting) {
        size_t first = 0;
        for (size_t i = 1; i < Queue.size(); i++)
            if (Queue[i]->Out->Key < Queue[first]->Out->Key) first = i;
        const std::vector<uint32_t>& key = Queue[first]->Out->Key;
        bool hardCap = Ahead >= 2 * Settings.Budget;
        // Over the budget, work goes on while its text can be spilled: also
        // while the writer is in a write (the walks left waiting for every
        // write to a file were idle for much of an export).
        bool spills = !ScratchFailed.load(std::memory_order_relaxed) &&
                      Spilled.load(std::memory_order_relaxed) < Settings.SpillMost && !WriterStuck();
        if (before != nullptr) {
            // Waiting: only work that the file needs before its own, so
            // that the piece left waiting below is never the one the
            // writer is at while this thread is in another.
            if (key < before->Key && !hardCap) pick = first;
        } else if (!Over.load(std::memory_order_relaxed) || spills) {
            pick = first;
        } else if (hardCap) {
        } else if (Wanted != nullptr && key.size() > Wanted->Key.size() &&
                   std::equal(Wanted->Key.begin(), Wanted->Key.end(), key.begin())) {
            // Idle: work inside the piece being written.
            pick = first;
        }
    }
    if (pick == Queue.size()) return nullptr;
    std::unique_ptr<ExportTask> task = std::move(Queue[pick]);
    Queue[pick] = std::move(Queue.back());
    Queue.pop_back();
    QueuedCount.store(Queue.size(), std::memory_order_relaxed);
    task->Out->Started = true;
    return task;
}

void ExportJoin::RunNested(std::unique_lock<std::mutex>& lock, std::unique_ptr<ExportTask> task, int depth) {
    lock.unlock();
    Run(*task, depth, false, Context);
    task.reset();
    lock.lock();
}

void ExportJoin::Work(int number) {
    ThisWorker = number;
    std::unique_lock<std::mutex> lock(M);
    bool looked = false;
    while (!Stop.load(std::memory_order_relaxed)) {
        std::unique_ptr<ExportTask> task = TakeLocked(nullptr, 0);
        if (task) {
            RunNested(lock, std::move(task), 0);
            looked = false;
            continue;
        }
        if (!looked && Queue.empty()) {
            // Work comes again soon while the walks are in full swing: a
            // short look before sleeping saves a wake-up for each task.
            looked = true;
            lock.unlock();
            for (int i = 0; i < 200 && QueuedCount.load(std::memory_order_relaxed) == 0 &&
                            !Stop.load(std::memory_order_relaxed);
                 i++)
                std::this_thread::yield();
            lock.lock();
            continue;
        }
        looked = false;
        Waiting++;
        WorkerWake.wait(lock);
        Waiting--;
    }
}

void ExportJoin::Hand(ExportPiece* from, std::string& text, std::unique_ptr<ExportTask> task) {
    // Made before the lock is taken: only the walk filling `from` changes its key.
    std::unique_ptr<ExportPiece> piece(new ExportPiece);
    piece->Key.reserve(from->Key.size() + 1);
    piece->Key = from->Key;
    piece->Key.push_back(from->Handed + (text.empty() ? 0 : 1));
    int file = -1;
    off_t at = 0;
    size_t spilled = Spill(from, text, file, at);
    std::unique_lock<std::mutex> lock(M);
    AddLocked(from, text, file, at, spilled);
    from->Handed++;
    task->Out = piece.get();
    from->Parts.push_back(ExportPart{std::string(), std::move(piece)});
    bool writer = from == Wanted && WriterWaits;
    Queue.push_back(std::move(task));
    QueuedCount.store(Queue.size(), std::memory_order_relaxed);
    // Under the budget any waiting worker takes it; over it, only some may.
    // Woken after the lock is let go, so that they do not wait for it.
    bool some = Waiting > 0, all = some && Over.load(std::memory_order_relaxed);
    lock.unlock();
    if (writer) WriterWake.notify_one();
    if (all)
        WorkerWake.notify_all();
    else if (some)
        WorkerWake.notify_one();
}

void ExportJoin::Pass(ExportPiece* to, std::string& text, int depth) {
    int file = -1;
    off_t at = 0;
    size_t spilled = Spill(to, text, file, at);
    std::unique_lock<std::mutex> lock(M);
    AddLocked(to, text, file, at, spilled);
    if (spilled != 0) return;
    while (Over.load(std::memory_order_relaxed) && to != Wanted && !Stop.load(std::memory_order_relaxed)) {
        std::unique_ptr<ExportTask> task = TakeLocked(to, depth + 1);
        if (task) {
            RunNested(lock, std::move(task), depth + 1);
            continue;
        }
        bool stuck = depth + 1 > Settings.Nesting + 1;
        to->ProducerWaits = true;
        Waiting++;
        if (stuck) {
            Stuck++;
            if (WriterWaits) WriterWake.notify_one();
        }
        WorkerWake.wait(lock);
        if (stuck) Stuck--;
        Waiting--;
        to->ProducerWaits = false;
    }
}

void ExportJoin::Finish(ExportPiece* piece, std::string& text) {
    int file = -1;
    off_t at = 0;
    size_t spilled = Spill(piece, text, file, at);
    std::lock_guard<std::mutex> lock(M);
    AddLocked(piece, text, file, at, spilled);
    piece->Done = true;
    if (piece == Wanted && WriterWaits) WriterWake.notify_one();
}

// What the writer last read of a worker's scratch file: the text spilled
// after a part is mostly the next part of the file from that worker, so
// one read serves several.
struct SpillWindow {
    std::string Data;
    uint64_t From = 0, To = 0;
};

bool ExportJoin::WriteSpilled(const ExportPart& part, SpillWindow& window, WriteOut write, WriteFrom spilled,
                              void* writeContext) {
    constexpr size_t WindowBytes = 16 << 10;
    const ScratchFile& file = Scratch[size_t(part.SpillFile)];
    uint64_t at = uint64_t(part.SpillAt), end = at + part.Spilled;
    if (part.Spilled >= WindowBytes) return spilled(file.Fd, part.SpillAt, part.Spilled, writeContext);
    if (at < window.From || end > window.To) {
        uint64_t to = std::max(end, std::min(at + WindowBytes, file.Written.load(std::memory_order_acquire)));
        window.Data.resize(size_t(to - at));
        if (!ReadWholeAt(file.Fd, window.Data.data(), window.Data.size(), part.SpillAt)) {
            window.From = window.To = 0;
            return spilled(file.Fd, part.SpillAt, part.Spilled, writeContext);  // says why
        }
        window.From = at;
        window.To = to;
    }
    return write(std::string_view(window.Data.data() + (at - window.From), part.Spilled), false, writeContext);
}

bool ExportJoin::Write(std::unique_ptr<ExportTask> first, WriteOut write, WriteFrom spilled, void* writeContext) {
    // The pieces from the first down to the one being written, each with
    // the parts taken from it at once (one lock for all that were there).
    struct Level {
        std::unique_ptr<ExportPiece> Piece;
        std::vector<ExportPart> Taken;
        size_t Next = 0;  // the first of Taken not yet written
    };
    std::vector<Level> path;
    std::vector<SpillWindow> windows(size_t(Settings.Workers));
    path.push_back(Level{std::unique_ptr<ExportPiece>(new ExportPiece), {}, 0});
    first->Out = path.back().Piece.get();
    std::unique_lock<std::mutex> lock(M);
    Queue.push_back(std::move(first));
    QueuedCount.store(1, std::memory_order_relaxed);
    Scratch.reset(new ScratchFile[size_t(Settings.Workers)]);
    for (int i = 0; i < Settings.Workers; i++) Threads.emplace_back([this, i] { Work(i); });
    lock.unlock();
    bool ok = true;
    while (ok && !path.empty()) {
        Level& level = path.back();
        ExportPiece* p = level.Piece.get();
        if (level.Next < level.Taken.size()) {
            ExportPart part = std::move(level.Taken[level.Next++]);
            if (part.Child) {
                path.push_back(Level{std::move(part.Child), {}, 0});
                continue;
            }
            // A walk's text spilled in a row lies in a row in its file: one read.
            while (part.Spilled != 0 && level.Next < level.Taken.size() &&
                   level.Taken[level.Next].SpillFile == part.SpillFile &&
                   level.Taken[level.Next].SpillAt == part.SpillAt + off_t(part.Spilled)) {
                part.Spilled += level.Taken[level.Next++].Spilled;
            }
            WriteSince.store(NowMs(), std::memory_order_relaxed);
            // Spilled text is left in its file until the file goes: a hole
            // punched in it costs a journal transaction, and its pages are
            // the cache's to drop.
            if (part.Spilled == 0)
                ok = write(part.Text, false, writeContext);
            else
                ok = WriteSpilled(part, windows[size_t(part.SpillFile)], write, spilled, writeContext);
            WriteSince.store(0, std::memory_order_relaxed);
            continue;
        }
        lock.lock();
        if (Wanted != p) WantLocked(p);
        if (!p->Parts.empty()) {
            level.Taken.clear();
            level.Next = 0;
            level.Taken.swap(p->Parts);
            size_t text = 0;
            for (const ExportPart& part : level.Taken) text += part.Text.size();
            Ahead -= text;
            if (Over.load(std::memory_order_relaxed) && Ahead <= Settings.Budget / 2) {
                Over.store(false, std::memory_order_relaxed);
                if (Waiting > 0) WorkerWake.notify_all();
            }
            lock.unlock();
            continue;
        }
        if (p->Done) {
            Wanted = nullptr;
            WantedNow.store(nullptr, std::memory_order_relaxed);
            lock.unlock();
            path.pop_back();
            continue;
        }
        if (!p->Started && Stuck == Settings.Workers) {
            // Every worker waits, each as deep in tasks as it may go, and
            // none has taken the piece the file needs next: it is walked
            // here, straight into the file.
            for (size_t i = 0; i < Queue.size(); i++) {
                if (Queue[i]->Out != p) continue;
                std::unique_ptr<ExportTask> task = std::move(Queue[i]);
                Queue[i] = std::move(Queue.back());
                Queue.pop_back();
                QueuedCount.store(Queue.size(), std::memory_order_relaxed);
                p->Started = true;
                lock.unlock();
                Run(*task, 0, true, Context);
                task.reset();
                lock.lock();
                p->Done = true;
                break;
            }
            lock.unlock();
            continue;
        }
        // A short wait first: most pieces fill soon, and a write of what
        // the buffer holds for every one of them would cost more than it
        // saves. After that the reader of the file gets what is there.
        WriterWaits = true;
        bool filled = WriterWake.wait_for(lock, std::chrono::milliseconds(5)) == std::cv_status::no_timeout;
        WriterWaits = false;
        if (!filled && p->Parts.empty() && !p->Done) {
            lock.unlock();
            WriteSince.store(NowMs(), std::memory_order_relaxed);
            ok = write(std::string(), true, writeContext);
            WriteSince.store(0, std::memory_order_relaxed);
            lock.lock();
            if (ok && p->Parts.empty() && !p->Done && !(!p->Started && Stuck == Settings.Workers)) {
                WriterWaits = true;
                WriterWake.wait(lock);
                WriterWaits = false;
            }
        }
        lock.unlock();
    }
    lock.lock();
    Stop.store(true, std::memory_order_relaxed);
    lock.unlock();
    WorkerWake.notify_all();
    for (std::thread& t : Threads) t.join();
    Threads.clear();
    if (ok) ok = write(std::string(), true, writeContext);
    return ok;
}
