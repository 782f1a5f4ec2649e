#include "platform/host/exporttree.h"

#include "platform/host/dirrecords.h"
#include "platform/host/exportentry.h"
#include "platform/host/exportjoin.h"
#include "platform/host/hostfd.h"
#include "platform/host/hostmount.h"
#include "platform/host/savedformat.h"
#include "platform/host/scratchfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// A large directory whose entries several tasks write, a run each: its
// descriptor and records stay until the last run is done.
struct SharedDir {
    HostFd Fd;
    DirRecords Records;
    uint64_t Dev = 0, Ino = 0;
};

// What a walk is given: a directory to enter (opened and checked by its
// parent's walk), or a run of a shared directory's records.
struct WalkTask final : ExportTask {
    HostFd Fd;
    ExportItem Item;
    std::string Name;
    uint64_t ParentDev = 0;
    bool Root = false;
    std::string Path;  // for the progress line
    std::shared_ptr<SharedDir> Dir;
    size_t From = 0, To = 0;
};

struct Frame {
    HostFd Fd;  // closed for frames far above the one being read; reopened through ".."
    std::shared_ptr<SharedDir> Shared;  // a run of a shared directory instead
    uint64_t Dev = 0, Ino = 0;
    // Only the names are held while the subtrees are written: each entry's
    // statx is taken as it is written, so a directory of a million files
    // costs its names alone.
    DirRecords Records;
    size_t Next = 0, End = 0;  // the records still to write
    size_t PathLength = 0;  // of the progress path before this frame's name
    int Descriptor() const { return Shared ? Shared->Fd.Get() : Fd.Get(); }
    const char* Data() const { return Shared ? Shared->Records.Data() : Records.Data(); }
};

// Record buffers of directories written, for the next ones this thread
// reads: a buffer a directory costs is then no malloc and no fresh pages.
thread_local std::vector<DirRecords> SpareRecords;

DirRecords TakeRecords() {
    if (SpareRecords.empty()) return DirRecords();
    DirRecords records = std::move(SpareRecords.back());
    SpareRecords.pop_back();
    return records;
}

void GiveRecords(DirRecords& records) {
    // A large directory's buffer goes back to the heap.
    if (records.Held() > (64 << 10) || SpareRecords.size() >= 2)
        records.Trim();
    else
        SpareRecords.push_back(std::move(records));
}

// Reads every name of the directory open on the frame's descriptor; false
// when the reading broke off (what was read stands).
bool ReadFrame(Frame& f, const HostMount& mount) {
    f.Records.Begin();
    DirCall call;
    while ((call = f.Records.ReadNext(f.Fd.Get(), mount)).Bytes() > 0) {
    }
    f.Next = 0;
    f.End = f.Records.Held();
    return !call.Error;
}

// The next name of the frame's directory, "." and ".." passed over; null at its end.
const char* NextName(Frame& f) {
    const char* data = f.Data();
    while (f.Next < f.End) {
        const char* record = data + f.Next;
        f.Next += DirRecordLength(record);
        const char* name = record + DirRecordNameAt;
        if (!IsDotOrDotDot(name)) return name;
    }
    return nullptr;
}

class Output {
public:
    explicit Output(int fd) : Fd(fd) { Buffer.reserve(Chunk * 2); }
    std::string Buffer;
    bool Failed = false;
    int Errno = 0;
    void FlushIfFull() {
        if (Buffer.size() >= Chunk) Flush();
    }
    void Flush() {
        size_t at = 0;
        while (!Failed && at < Buffer.size()) {
            ssize_t n = ::write(Fd, Buffer.data() + at, Buffer.size() - at);
            if (n < 0) {
                if (errno == EINTR) continue;
                Failed = true;
                Errno = errno;
            } else {
                at += size_t(n);
            }
        }
        Buffer.clear();
    }

    // More text after what is held: held while the two are short, else
    // written with it in one call, not copied behind it first.
    void Send(std::string_view more) {
        if (Buffer.size() + more.size() < Chunk) {
            Buffer += more;
            return;
        }
        struct iovec parts[2] = {{Buffer.data(), Buffer.size()}, {const_cast<char*>(more.data()), more.size()}};
        int first = 0;
        while (!Failed && first < 2) {
            ssize_t n = ::writev(Fd, parts + first, 2 - first);
            if (n < 0) {
                if (errno == EINTR) continue;
                Failed = true;
                Errno = errno;
                break;
            }
            size_t done = size_t(n);
            while (first < 2 && done >= parts[first].iov_len) {
                done -= parts[first].iov_len;
                first++;
            }
            if (first < 2) {
                parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + done;
                parts[first].iov_len -= done;
            }
        }
        Buffer.clear();
    }

    const int Fd;

private:
    static constexpr size_t Chunk = 1 << 16;
};

// The progress line, from whichever walk reaches a count of entries when
// the line is due.
class Progress {
public:
    explicit Progress(bool on) : On(on) {}
    bool IsOn() const { return On; }
    void Tick(uint64_t entries, const std::string& path) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t ms = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        int64_t last = Last.load(std::memory_order_relaxed);
        if (ms - last < 100 || !Last.compare_exchange_strong(last, ms, std::memory_order_relaxed)) return;
        char head[40];
        int n = std::snprintf(head, sizeof head, "\r\033[K%llu entries  ", static_cast<unsigned long long>(entries));
        std::string line(head, size_t(n));
        // The path's end says most; 50 bytes keep the line on a narrow terminal.
        line += path.size() > 50 ? "..." + path.substr(path.size() - 47) : path;
        for (size_t i = 5; i < line.size(); i++) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            if (c < 0x20 || c == 0x7f) line[i] = '?';
        }
        Shown.store(true, std::memory_order_relaxed);
        (void)!::write(2, line.data(), line.size());
    }
    ~Progress() {
        if (Shown.load(std::memory_order_relaxed)) (void)!::write(2, "\r\033[K", 4);
    }

private:
    bool On;
    std::atomic<bool> Shown{false};
    std::atomic<int64_t> Last{0};
};

// What every walk of one export shares.
struct ExportState {
    const HostMount* Mount = nullptr;
    Output* Out = nullptr;  // the file, written by this thread alone
    ExportJoin* Join = nullptr;
    Progress* Shown = nullptr;
    size_t FramesKept = 64;
    std::atomic<uint64_t> Entries{0};
    // Directories of at least SplitAt entries are written in runs of
    // RunEntries by several tasks, while fewer than SharedMost are shared.
    size_t SplitAt = 0, RunEntries = 0;
    std::atomic<int> SharedAlive{0};
    int SharedMost = 0;
};

// The shortest record: 19 bytes of fields, a name of one byte and its NUL, to 8.
constexpr size_t ShortestRecord = 24;

class Walk {
public:
    Walk(ExportState& state, WalkTask& task, int depth, bool direct)
        : S(state), Task(task), Depth(depth), Alone(direct || state.Join == nullptr),
          Buffer(Alone ? state.Out->Buffer : Own) {}

    void Run() {
        Path = Task.Path;
        if (Task.Dir) {
            Frames.emplace_back();
            Frame& f = Frames.back();
            f.Shared = Task.Dir;
            f.Dev = Task.Dir->Dev;
            f.Ino = Task.Dir->Ino;
            f.Next = Task.From;
            f.End = Task.To;
            f.PathLength = Path.size();
        } else {
            Enter(std::move(Task.Fd), Task.Item, Task.Name, Task.ParentDev, Task.Root, Path.size());
        }
        Loop();
        AddCounted(Counted & 15);
        if (!Alone) S.Join->Finish(Task.Out, Buffer);
    }

private:
    ExportState& S;
    WalkTask& Task;
    int Depth;
    bool Alone;  // no tasks handed out: the text goes straight to the file
    std::string Own;
    std::string& Buffer;
    std::string Path;
    std::vector<Frame> Frames;
    uint64_t Counted = 0;

    bool Stopped() const { return Alone ? S.Out->Failed : S.Join->Stopped(); }

    // The entries are counted for all walks in batches; the progress line is
    // due each time the count passes a multiple of 256.
    void Count() {
        if ((++Counted & 15) == 0) AddCounted(16);
    }
    void AddCounted(uint64_t n) {
        if (n == 0) return;
        uint64_t before = S.Entries.fetch_add(n, std::memory_order_relaxed);
        if (S.Shown->IsOn() && (before >> 8) != ((before + n) >> 8)) S.Shown->Tick(before + n, Path);
    }

    void Pass() {
        if (Alone)
            S.Out->FlushIfFull();
        else if (Buffer.size() >= S.Join->Chunk())
            S.Join->Pass(Task.Out, Buffer, Depth);
    }

    void Enter(HostFd fd, const ExportItem& item, std::string_view name, uint64_t parentDev, bool root,
               size_t pathLength) {
        Frames.emplace_back();
        Frame& f = Frames.back();
        f.Fd = std::move(fd);
        f.Records = TakeRecords();
        f.Dev = item.Dev;
        f.Ino = item.Ino;
        f.PathLength = pathLength;
        bool whole = ReadFrame(f, *S.Mount);
        SavedInfo info = ExportItemInfo(item, name, parentDev);
        if (root) info.HasDev = true;
        info.ReadError = !whole;
        Buffer += '[';
        AppendSavedInfo(Buffer, info);
        if (!Alone && f.End >= S.SplitAt * ShortestRecord && Split(f)) return;
        if (Frames.size() > S.FramesKept + 1) {
            Frame& far = Frames[Frames.size() - 1 - S.FramesKept];
            if (!far.Shared) far.Fd = HostFd();
        }
    }

    // A large directory's entries as runs for other tasks; false when it
    // is not large enough or enough are shared already.
    bool Split(Frame& f) {
        std::vector<size_t> cuts;
        size_t entries = 0;
        EachDirRecord(f.Records.Data(), 0, f.End, [&](size_t nameAt, const char*, uint8_t) {
            if (entries++ % S.RunEntries == 0) cuts.push_back(nameAt - DirRecordNameAt);
        });
        if (entries < S.SplitAt) return false;
        if (S.SharedAlive.fetch_add(1, std::memory_order_relaxed) >= S.SharedMost) {
            S.SharedAlive.fetch_sub(1, std::memory_order_relaxed);
            return false;
        }
        std::shared_ptr<SharedDir> dir(new SharedDir, [&state = S](SharedDir* d) {
            delete d;
            state.SharedAlive.fetch_sub(1, std::memory_order_relaxed);
        });
        dir->Fd = std::move(f.Fd);
        dir->Records = std::move(f.Records);
        dir->Dev = f.Dev;
        dir->Ino = f.Ino;
        cuts.push_back(f.End);
        for (size_t i = 0; i + 1 < cuts.size(); i++) {
            std::unique_ptr<WalkTask> run(new WalkTask);
            run->Dir = dir;
            run->From = cuts[i];
            run->To = cuts[i + 1];
            run->Path = Path;
            S.Join->Hand(Task.Out, Buffer, std::move(run));
        }
        Buffer += ']';
        f.Shared = dir;
        Leave();
        return true;
    }

    // The directory of the last frame is written: back to its parent.
    void Leave() {
        Frame& f = Frames.back();
        HostFd done = std::move(f.Fd);
        std::shared_ptr<SharedDir> shared = std::move(f.Shared);
        int doneFd = shared ? shared->Fd.Get() : done.Get();
        if (!shared) GiveRecords(f.Records);
        Path.resize(f.PathLength);
        Frames.pop_back();
        if (!Frames.empty() && Frames.back().Descriptor() < 0) {
            // Back up to a directory whose descriptor was given back:
            // reached again through "..", and only if it is the same one.
            Frame& up = Frames.back();
            HostFd again(::openat(doneFd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st;
            if (again && ::fstat(again.Get(), &st) == 0 && uint64_t(st.st_dev) == up.Dev &&
                uint64_t(st.st_ino) == up.Ino) {
                up.Fd = std::move(again);
            }
        }
    }

    void Loop() {
        while (!Frames.empty() && !Stopped()) {
            Frame& f = Frames.back();
            const char* nextName = NextName(f);
            if (nextName == nullptr) {
                if (!f.Shared) Buffer += ']';
                Leave();
                continue;
            }
            int fd = f.Descriptor();
            ExportItem item;
            if (fd < 0 || !StatExportItem(fd, nextName, item)) {
                if (fd >= 0 && errno == ENOENT) continue;  // gone meanwhile
                item.Stated = false;
            }
            std::string_view name = nextName;  // its record stays while the frames move
            Count();
            Buffer += ",\n";
            if (!item.Stated) {
                SavedInfo info;
                info.Name = name;
                info.ReadError = true;
                AppendSavedInfo(Buffer, info);
            } else if (!S_ISDIR(item.Mode)) {
                AppendSavedInfo(Buffer, ExportItemInfo(item, name, f.Dev));
            } else if (!ExportItemOnMount(item, *S.Mount)) {
                SavedInfo info;
                info.Name = name;
                info.HasDev = item.Dev != f.Dev;
                info.Dev = item.Dev;
                info.OtherFs = true;
                Buffer += '[';
                AppendSavedInfo(Buffer, info);
                Buffer += ']';
            } else {
                Subdirectory(f, fd, item, name);
            }
            Pass();
        }
    }

    void Subdirectory(Frame& f, int fd, const ExportItem& item, std::string_view name) {
        std::string nameText(name);
        HostFd sub;
        if (fd >= 0)
            sub = HostFd(::openat(fd, nameText.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        struct stat st;
        // Only the directory that was listed: not one put in its place.
        if (sub && (::fstat(sub.Get(), &st) != 0 || uint64_t(st.st_ino) != item.Ino ||
                    uint64_t(st.st_dev) != item.Dev))
            sub = HostFd();
        uint64_t parentDev = f.Dev;
        if (!sub) {
            SavedInfo info = ExportItemInfo(item, name, parentDev);
            info.ReadError = true;
            Buffer += '[';
            AppendSavedInfo(Buffer, info);
            Buffer += ']';
            return;
        }
        size_t pathLength = Path.size();
        if (!Alone && S.Join->WantsTasks(Task.Out)) {
            std::unique_ptr<WalkTask> task(new WalkTask);
            task->Fd = std::move(sub);
            task->Item = item;
            task->Name = std::move(nameText);
            task->ParentDev = parentDev;
            task->Path.reserve(Path.size() + 1 + task->Name.size());
            task->Path = Path;
            if (task->Path.empty() || task->Path.back() != '/') task->Path += '/';
            task->Path += task->Name;
            S.Join->Hand(Task.Out, Buffer, std::move(task));
            return;
        }
        if (Path.empty() || Path.back() != '/') Path += '/';
        Path += nameText;
        Enter(std::move(sub), item, name, parentDev, false, pathLength);
    }
};

void RunWalk(ExportTask& task, int depth, bool direct, void* context) {
    Walk walk(*static_cast<ExportState*>(context), static_cast<WalkTask&>(task), depth, direct);
    walk.Run();
}

bool WriteText(std::string_view text, bool flush, void* context) {
    Output& out = *static_cast<Output*>(context);
    out.Send(text);
    if (flush) out.Flush();
    return !out.Failed;
}

// A long text the join moved to its scratch file: after what is held,
// copied by the kernel from file to file (or pipe), else read and written
// here.
bool WriteSpilled(int fd, off_t at, size_t n, void* context) {
    Output& out = *static_cast<Output*>(context);
    out.Flush();
    if (out.Failed) return false;
    while (n > 0) {
        ssize_t sent = ::sendfile(out.Fd, fd, &at, n);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) break;
        n -= size_t(sent);
    }
    while (n > 0 && !out.Failed) {
        size_t some = std::min<size_t>(n, 1 << 16);
        out.Buffer.resize(some);
        if (!ReadWholeAt(fd, out.Buffer.data(), some, at)) {
            out.Buffer.clear();
            out.Failed = true;
            out.Errno = errno != 0 ? errno : EIO;
            break;
        }
        out.Flush();
        at += off_t(some);
        n -= some;
    }
    return !out.Failed;
}

// Descriptors open now, counted once: the limit's room is what is left.
size_t OpenDescriptors() {
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) return 64;
    size_t n = 0;
    while (::readdir(d) != nullptr) n++;
    ::closedir(d);
    return n;
}

}  // namespace

bool ExportHostTree(const std::string& root, int outFd, bool progress, const char* version, ExportCount& count,
                    std::string& error, int workers) {
    ExportTuning tuning;
    tuning.Workers = workers;
    return ExportHostTree(root, outFd, progress, version, count, error, tuning);
}

bool ExportHostTree(const std::string& root, int outFd, bool progress, const char* version, ExportCount& count,
                    std::string& error, const ExportTuning& tuning) {
    const int workers = tuning.Workers;
    HostFd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd) {
        error = root + ": " + std::strerror(errno);
        return false;
    }
    HostMount mount = MountOfFd(rootFd.Get());
    LearnFileSystem(rootFd.Get(), mount);
    ExportItem rootItem;
    if (!StatExportItem(rootFd.Get(), ".", rootItem)) {
        error = root + ": " + std::strerror(errno);
        return false;
    }

    Output out(outFd);
    Progress shown(progress && ::isatty(2));
    ExportState state;
    state.Mount = &mount;
    state.Out = &out;
    state.Shown = &shown;
    AppendSavedHeader(out.Buffer, version, int64_t(std::time(nullptr)));

    // Every walk keeps the descriptors of the frames near the one it reads
    // and gives the rest back; with several walks the open-file limit is
    // shared out, and fewer threads walk where it is too low for them.
    ExportJoinSettings settings;
    settings.Budget = tuning.Budget;
    settings.Chunk = tuning.Chunk;
    settings.SpillMost = tuning.SpillMost;
    state.SplitAt = std::max<size_t>(tuning.SplitAt, 1);
    state.RunEntries = std::max<size_t>(tuning.RunEntries, 1);
    struct rlimit limit;
    size_t room = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        size_t open = OpenDescriptors() + 8;
        room = limit.rlim_cur > open ? size_t(limit.rlim_cur) - open : 0;
    }
    // A worker holds the frames of its task and of those it goes into while
    // it waits (K + 2 descriptors each: the frames kept, a subdirectory
    // being opened, its parent reached again), four tasks handed out and a
    // shared directory; the writer's own walk, when every worker waits, its
    // K + 2. The most threads (at most `workers`) that keep K at 2 or more.
    const size_t walks = size_t(settings.Nesting) + 2;
    auto keptFor = [&](size_t threads) -> long {
        long fixed = long(threads * (2 * walks + 6) + 2);
        return (long(room) - fixed) / long(threads * walks + 1);
    };
    size_t threads = size_t(std::max(workers, 0));
    while (threads > 0 && keptFor(threads) < 2) threads--;
    long kept = threads > 0 ? keptFor(threads) : long(room) - 4;
    state.FramesKept = size_t(std::clamp<long>(kept, 2, 64));

    std::unique_ptr<WalkTask> first(new WalkTask);
    first->Fd = std::move(rootFd);
    first->Item = rootItem;
    first->Name = root;
    first->Root = true;
    first->Path = root;
    bool written;
    if (threads == 0) {
        Walk walk(state, *first, 0, true);
        walk.Run();
        out.Flush();
        written = !out.Failed;
    } else {
        settings.Workers = int(threads);
        settings.Queued = threads;
        state.SharedMost = int(threads);
        ExportJoin join(settings, RunWalk, &state);
        state.Join = &join;
        written = join.Write(std::move(first), WriteText, WriteSpilled, &out);
    }
    count.Entries = 1 + state.Entries.load(std::memory_order_relaxed);
    if (written) {
        out.Buffer += "]\n";
        out.Flush();
        written = !out.Failed;
    }
    if (!written) {
        error = std::string("cannot write the scan: ") + std::strerror(out.Errno);
        return false;
    }
    return true;
}
