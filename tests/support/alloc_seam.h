// Allocations that fail on the threads the tests start or the program's
// read-ahead starts: while armed, the n-th allocation by operator new made
// on any thread but the one that armed it fails as the heap's refusal
// does (the new handler is called; none, bad_alloc). The tests replace
// the global operator new and delete for this (linked in only with the
// tests that arm it); unarmed, they are malloc and free.
#pragma once

// Arms the failure of the n-th allocation off this thread (1 is the first).
void FailNthAllocationOffThisThread(long n);
// Disarms it; gives the allocations made off the arming thread meanwhile.
long StopFailingAllocations();
