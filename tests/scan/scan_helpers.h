// Shared pieces of the scan tests: running a whole scan, an independent
// count of a host tree, and very deep fixture chains.
#pragma once

#include "platform/dosfs/dostree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The stored lines of the LineTable after a scan: text and path.
using ReportLines = std::vector<std::pair<std::string, std::string>>;

// Maps drive C: to hostRoot and selects it.
void SelectFixtureDrive(const std::string& hostRoot);

// CP437 report text as UTF-8, for readable assertions.
std::string Utf(std::string_view cp437);

// A fixture tree as drive C:, with the line table empty before and after
// each test and the scan in memory mode.
class ReportTest : public ::testing::Test {
protected:
    TempTree Tree;
    void SetUp() override;
    void TearDown() override;
};
// Runs ScanDrive in the given mode on the selected drive with a headless
// console, copies the lines out and releases them again.
// A way a test runs the scan: memory or disk mode, the read-ahead's
// threads, and how finely large directories are cut into ranges.
struct ScanMode {
    const char* Name;
    bool Memory;
    const char* ReadAhead;       // DORVA_READAHEAD, null for the default
    size_t EntriesPerRange = 0;  // cut finer: large directories read in ranges
};
// Sets DORVA_READAHEAD as the mode asks (unset for the default).
void UseReadAheadOf(const ScanMode& mode);

ReportLines ScanLinesOf(bool memoryMode, const TreeWalkSettings& walkSettings = TreeWalkSettings());

// What an independent walk of the host tree finds for one directory,
// following the rules of the report: every entry but a directory counts
// its own (lstat) size and is a file; symlinks are never followed; a
// directory that cannot be opened counts as empty.
struct HostDir {
    std::string Rel;      // path below the root with '/', "" for the root
    int Parent = -1;      // index of the parent, -1 for the root
    int64_t Own = 0;
    int64_t Files = 0;
    int Subdirs = 0;
    double Below = 0;     // own bytes of this directory and all below it
    bool Readable = true;
};
// Directories in pre-order; works at any depth (descriptors, not paths).
std::vector<HostDir> WalkHostTree(const std::string& root);

// Compares every tree line (lines 7 .. before the footer) with the host
// walk: each host directory has exactly one line, and its Size Here,
// & Below and Files columns show the walk's figures. Gives a description
// of every mismatch, empty when all agree.
std::string CompareWithHost(const ReportLines& lines);

// The report's tree lines (text and path) as an independent walk of the
// host tree gives them: every entry of a directory named at once in byte
// order of host names (NameTable::NameNew, the naming rule itself), the
// subdirectories laid out by DOS name, sizes from lstat, symlinks never
// followed, and mount points (another mount id) and unreadable directories
// shown empty. Works at any depth.
ReportLines ReferenceTreeLines(const std::string& root);
// Compares the tree lines of a report (lines 7 up to the footer) with the
// reference, line for line; a description of every difference.
std::string CompareWithReference(const ReportLines& report, const std::string& root);
// The same against reference lines already made.
std::string CompareTreeLines(const ReportLines& report, const ReportLines& reference);

// Runs body as an unprivileged user (uid/gid 65534) in a child process when
// running as root, directly otherwise. Gives what body returned; sets
// skipped when the user cannot be changed.
std::string RunUnprivileged(std::string (*body)(void*), void* context, bool& skipped);

// A chain of `levels` nested directories named `name` below dir, each
// holding one file "F" of `fileBytes` bytes; made and removed through
// descriptors, so it can be deeper than PATH_MAX.
void MakeDeepChain(const std::string& dir, int levels, const std::string& name, size_t fileBytes);
void RemoveDeepChain(const std::string& dir, const std::string& name);

// Whether a directory is hash-indexed (ext4): then a large one can be read
// in ranges of its positions.
bool IsHashIndexed(const std::string& dir);

// Column fields of a stored tree line.
inline std::string SizeHereOf(const std::string& line) { return line.substr(32, 9); }
inline std::string BelowOf(const std::string& line) { return line.substr(44, 9); }
inline std::string FilesOf(const std::string& line) { return line.substr(56, 5); }
