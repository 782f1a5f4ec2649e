// The kill command: a directory with everything below it, after the user
// has seen its subtree and confirmed twice.
#pragma once

#include <string>

// K on a tree line. Sets redraw when the deletion was carried out and the
// drive rescanned.
void KillDirectory(int line, bool& redraw);

// The nine-row listing of LineTable lines first .. next - 1 from the
// cursor's row, scrolled with Up and Down; ends on "*" or Esc (in LastKey).
void ShowSubtreeListing(int first, int next);

// Deletes everything below the directory at `path` (from the drive's root,
// "\DOS") and then the directory itself, depth first, raising counter on
// entering each directory and showing it on the gauge. A symlink is removed
// as a link; what cannot be removed is passed over.
void DeleteTree(const std::string& path, int& counter, int total);
