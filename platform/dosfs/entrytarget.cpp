/*
 * Resolves a DOS path to its parent directory and the entry of its last name, and keeps the words
 * for a refusal. LocateEntry fills the EntryTarget step by step, LocateExistingEntry narrows its
 * result, and IsEntryFd compares a descriptor with the identity stored there. The refusal text is
 * one shared string that a success does not clear, so it counts only beside a failing result code.
 */
#include "platform/dosfs/entrytarget.h"

#include "platform/dosfs/leftcause.h"
#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/recentlistings.h"
#include "platform/host/hostdir.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Whether the entry found now is the one the last listing showed: for a
// subdirectory its node's identity, for anything else the listing's.
bool IsListedTarget(const EntryTarget& t) {
    if (S_ISDIR(t.Entry.Mode)) {
        DirNodeView v = ViewOfDir(ChildDir(t.Dir, t.Entry.Host));
        // A node that no listing has covered passes, as there is no earlier identity to compare
        // with.
        return !v.Listed || (v.Device == t.Entry.Device && v.Ino == t.Entry.Ino);
    }
    return IsListedEntry(t.Dir, t.Entry);
}

}  // namespace

std::string& LastFailure() {
    static std::string text;
    return text;
}

int Refuse(int rc, const char* why) {
    LastFailure() = why;
    return rc;
}

int RefuseErase(int rc, int error) {
    LastFailure() = LeftCauseWords(error);
    return rc;
}

int RefuseByHost(int rc, int error) {
    LastFailure() = std::string(std::strerror(error)).substr(0, 40);
    return rc;
}

int LocateEntry(const std::string& path, EntryTarget& t, bool changing) {
    int rc = SplitDosPath(path, t.Parts);
    if (rc != DosOk) return rc;
    rc = OpenDrive(t.Parts.Drive, t.Access);
    if (rc != DosOk) return rc;
    if (t.Parts.Names.empty()) {
        t.IsRoot = true;
        return DosOk;
    }
    // For C:\A\B\F.TXT there are three names and two parents: A and B are resolved here, F.TXT is
    // left to FindEntry.
    size_t parents = t.Parts.Names.size() - 1;
    if (ResolveDirectory(t.Access, t.Parts.Names, parents, t.Dir) != DosOk) return DosPathNotFound;
    OpenOutcome o = OpenDirectory(t.Access, t.Dir, false, t.DirFd);
    // Success with Found still false, so LocateExistingEntry turns this into DosFileNotFound.
    if (o == OpenOutcome::MountPoint) {
        t.ParentIsMountPoint = true;
        return DosOk;
    }
    if (o != OpenOutcome::Done) return DosPathNotFound;
    if (changing && !IsListedDirectory(t.Dir, t.DirFd.Get())) {
        return Refuse(DosAccessDenied, "Its directory is new since the listing");
    }
    t.Found = FindEntry(t.Access, t.Dir, t.DirFd.Get(), t.Parts.Names.back(), t.Entry);
    // ESTALE is passed only to pick the wording; no host call has failed here.
    if (changing && t.Found && !IsListedTarget(t)) return Refuse(DosAccessDenied, LeftCauseWords(ESTALE).c_str());
    return DosOk;
}

int LocateExistingEntry(const std::string& path, EntryTarget& t, bool changing) {
    int rc = LocateEntry(path, t, changing);
    if (rc != DosOk) return rc;
    if (t.IsRoot) return DosAccessDenied;
    return t.Found ? DosOk : DosFileNotFound;
}

// Inode numbers are unique only within one file system, so the device must match too.
bool IsEntryFd(const EntryTarget& t, int fd) {
    dev_t device;
    uint64_t ino;
    return IdentityOfFd(fd, device, ino) && device == t.Entry.Device && ino == t.Entry.Ino;
}
