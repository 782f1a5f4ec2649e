// One report line per directory: tree graphics, name, dot leader and the
// Size Here, & Below and Files columns. Both scan walks lay lines out with
// these and keep the per-level LastChildFlags through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Where a directory stands among its parent's subdirectories.
constexpr int OnlyChild = 1;
constexpr int FirstChild = 2;
constexpr int LastChild = 3;
constexpr int MiddleChild = 4;

// Position of subdirectory i (1-based) of n.
int ChildPosition(size_t i, size_t n);

// LastChildFlags[k] is true when the directory at depth k on the path to
// the line being built is the last (or only) subdirectory of its parent.
// There is a flag for every level; a level never set reads true.
bool LastChildFlag(int level);
void SetLastChildFlag(int level, bool last);
// All levels true: done before each layout walk.
void SetAllLastChildFlags();

// For a directory at depth d whose line has been added: before its
// subdirectories are laid out, level d + 1 is not last.
void BeginChildren(int depth);
// Before subdirectory i of n of a directory at depth `depth` is laid out:
// sets the flag of level depth + 1 and gives the child's position.
int StepToChild(int depth, size_t i, size_t n);

// The file count in its 5 columns, right-aligned. Counts beyond 99,999 are
// shown in thousands ("100k" .. "9999k"), then millions and so on, always
// rounded down, so the field never shows cut digits.
std::string FormatFileCount(int64_t files);

// The tree line, 64 characters (stored, it keeps 63). `name` is what the
// line shows: "ROOT" for the root. `subtreeBytes` counts only when
// `hasSubdirectories`.
std::string FormatTreeLine(int depth, int position, std::string_view name, uint64_t ownBytes, bool hasSubdirectories,
                           double subtreeBytes, int64_t files);
// The same line, made in `line` (its room kept from one line to the next).
void FormatTreeLineInto(std::string& line, int depth, int position, std::string_view name, uint64_t ownBytes,
                        bool hasSubdirectories, double subtreeBytes, int64_t files);
