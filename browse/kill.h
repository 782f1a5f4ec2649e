// The kill command: a directory with everything below it, after the user
// has seen its subtree and confirmed twice.
#pragma once

#include "platform/dosfs/treeremove.h"
#include "ui/listscroll.h"

// K on a tree line. Sets redraw when the deletion was carried out and the
// drive rescanned.
void KillDirectory(int line, bool& redraw);

// The nine-row listing of LineTable lines first .. next - 1 from the
// cursor's row, scrolled with Up and Down; ends on "*" or Esc (in LastKey).
void ShowSubtreeListing(int first, int next);

// How that listing scrolls: nine rows and no bar; Up and Down move it a
// line, no other key does, and it stops with its last line on the last row.
extern const ListScroller KillListingScroll;

// The line after the subtree of LineTable line `line`: the first that is
// not below it.
int SubtreeEnd(int line);

// Deletes the directory of LineTable line `first` with everything below it
// that the report lists (lines first .. next - 1), depth first, raising
// counter on reaching each directory and showing it on the gauge. Only the
// directories the scan saw are entered; a symlink is removed as a link;
// what cannot be removed is passed over and told in `left`.
void DeleteTree(int first, int next, int& counter, int total, TreeRemoval& left);
