// Memory the program has freed, given back to the host. The allocator
// keeps what a large piece of work freed for the next one; a window that
// stays open after building a huge list from larger scratch data (a
// directory of 200,000 files) should not hold that scratch data's pages
// while it waits for keys.
#pragma once

// Gives back the freed pages of the heap (glibc's malloc_trim; nothing
// elsewhere). Costs a pass over the heap: for after a large piece of work.
void GiveFreedMemoryBack();
