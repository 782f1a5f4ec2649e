/*
 * Sets up what a test needs around it on the host. Trees, TMPDIR and mounts are undone by
 * destructors, while DORVA_DRIVES, the drive map and the catching flag are process-wide and stay
 * as last set. A test that depends on one of those has to set it itself.
 */
#include "support/test_support.h"

#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/drivemapstate.h"
#include "platform/dosfs/statedata.h"
#include "platform/host/exitchain.h"
#include "platform/host/leaveprocess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
bool CatchingProgramEnd = false;
}  // namespace

void CatchProgramEnd() { CatchingProgramEnd = true; }

void LetProgramEnd() { CatchingProgramEnd = false; }

void LeaveProcess(int code) {
    // Unlike std::exit, the throw runs the destructors of the frames it passes on its way to the
    // test.
    if (CatchingProgramEnd) throw ProgramEnded{code};
    std::fflush(stdout);
    std::exit(code);
}

TempTree::TempTree() {
    std::string tmpl = (fs::temp_directory_path() / "dorva-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (!made) {
        ADD_FAILURE() << "mkdtemp failed";
        // RootPath stays empty, which tells the destructor that there is nothing to remove.
        return;
    }
    RootPath = made;
}

TempTree::~TempTree() {
    if (RootPath.empty()) return;
    std::error_code ec;
    // Give every directory back its rights first, or removal stops at them.
    for (auto it = fs::recursive_directory_iterator(RootPath, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A directory is opened only when the iterator steps on, so one with mode 0 can be entered
        // after this chmod. Links are passed over because chmod would follow them, perhaps out of
        // the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(RootPath.c_str(), 0755);
    // A second pass reaches what the first could not open.
    for (int pass = 0; pass < 3; pass++) {
        for (auto it = fs::recursive_directory_iterator(RootPath, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_symlink(ec)) ::chmod(it->path().c_str(), it->is_directory(ec) ? 0755 : 0644);
        }
    }
    fs::remove_all(RootPath, ec);
}

std::string TempTree::Dir(const std::string& rel) {
    // An absolute rel would replace the root here, so it must not start with '/'.
    fs::path p = fs::path(RootPath) / rel;
    fs::create_directories(p);
    return p.string();
}

std::string TempTree::File(const std::string& rel, size_t bytes, char fill) {
    return FileText(rel, std::string(bytes, fill));
}

std::string TempTree::FileText(const std::string& rel, const std::string& content) {
    fs::path p = fs::path(RootPath) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p.string();
}

std::string TempTree::Link(const std::string& rel, const std::string& target) {
    fs::path p = fs::path(RootPath) / rel;
    fs::create_directories(p.parent_path());
    if (::symlink(target.c_str(), p.c_str()) != 0) ADD_FAILURE() << "symlink failed: " << p;
    return p.string();
}

void TempTree::Chmod(const std::string& rel, unsigned mode) {
    fs::path p = fs::path(RootPath) / rel;
    ::chmod(p.c_str(), mode);
}

void ResetDriveMap() {
    DriveMapInPlace() = DriveMapState();
    // A new state closes the held roots and a store of names put away.
    StateInPlace() = DosState();
}

void UseDrives(const std::string& driveMap) {
    if (driveMap.empty()) {
        ::unsetenv("DORVA_DRIVES");
    } else {
        ::setenv("DORVA_DRIVES", driveMap.c_str(), 1);
    }
    ResetDriveMap();
    std::string error;
    // A failing ASSERT returns from this function only; the calling test runs on.
    ASSERT_TRUE(LoadDriveMap(error)) << error;
}

std::string HostFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TempDirForScratch::TempDirForScratch() {
    if (const char* t = std::getenv("TMPDIR")) {
        // Copied before setenv, which may invalidate the pointer from getenv. Dir was made
        // earlier, still under the old TMPDIR.
        Old = t;
        HadOld = true;
    }
    ::setenv("TMPDIR", Dir.Root().c_str(), 1);
}

TempDirForScratch::~TempDirForScratch() {
    // HadOld tells an empty TMPDIR from an unset one.
    if (HadOld) {
        ::setenv("TMPDIR", Old.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

PrivateMounts::PrivateMounts() {
    if (::unshare(CLONE_NEWNS) != 0) return;
    // A new namespace inherits shared propagation, so without this step the mounts could show up
    // in the parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    Ready = true;
}

bool PrivateMounts::Mount(const char* source, const std::string& target, const char* type, unsigned long flags,
                          const char* options) {
    if (::mount(source, target.c_str(), type, flags, options) != 0) return false;
    Targets.push_back(target);
    return true;
}

PrivateMounts::~PrivateMounts() {
    // Last mounted goes first, so a mount inside another is gone before the outer one; MNT_DETACH
    // lets a busy one go too.
    for (size_t i = Targets.size(); i-- > 0;) ::umount2(Targets[i].c_str(), MNT_DETACH);
}
