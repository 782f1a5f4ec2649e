// Shared pieces of the unit tests: a way to catch the program's endings,
// fixture trees on the host, and a drive map that points at them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Thrown instead of ending the process, once the program's ending has run
// its exit chain, while a test catches the ending (CatchProgramEnd). Each
// test program has its own last step of an ending in place of the
// platform's (platform/host/leaveprocess.h): test_support.cpp is compiled
// into it, so its LeaveProcess is there before the platform library is
// searched for one.
struct ProgramEnded {
    int Code;
};
void CatchProgramEnd();
// The endings leave the process again.
void LetProgramEnd();

// A temporary host directory tree, removed (read-only and unreadable parts
// included) when the object goes.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return RootPath; }
    // Paths are relative to the root, with '/' separators; parents are made.
    std::string Dir(const std::string& rel);
    std::string File(const std::string& rel, size_t bytes, char fill = 'x');
    std::string FileText(const std::string& rel, const std::string& content);
    std::string Link(const std::string& rel, const std::string& target);
    void Chmod(const std::string& rel, unsigned mode);

private:
    std::string RootPath;
};

// While it lives TMPDIR names a temporary directory of its own (where the
// program makes its scratch files); afterwards TMPDIR is as it was.
class TempDirForScratch {
public:
    TempDirForScratch();
    ~TempDirForScratch();
    TempDirForScratch(const TempDirForScratch&) = delete;
    TempDirForScratch& operator=(const TempDirForScratch&) = delete;

    const std::string& Root() const { return Dir.Root(); }

private:
    TempTree Dir;
    std::string Old;
    bool HadOld = false;
};

// Forgets the drive map and everything the file services learnt through it
// (names handed out, held roots, current directories, names put away), as
// in a program just started, so that the next LoadDriveMap maps the drives
// anew. The program itself loads its map once and never forgets it.
void ResetDriveMap();
// Sets DORVA_DRIVES to `driveMap` and reloads the drive map; fails the test on
// a bad map. An empty map unsets the variable.
void UseDrives(const std::string& driveMap);

// The whole content of a host file ("" when it cannot be read).
std::string HostFileText(const std::string& path);
// Mounts made inside the test's own mount namespace, so that no other
// process sees them; unmounted when the object goes. Ready is false where
// the namespace cannot be made (not root): tests then skip.
class PrivateMounts {
public:
    PrivateMounts();
    ~PrivateMounts();
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;
    bool Mount(const char* source, const std::string& target, const char* type, unsigned long flags,
               const char* options = nullptr);
    bool Ready = false;

private:
    std::vector<std::string> Targets;
};
