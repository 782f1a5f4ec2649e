#include "platform/host/freedmemory.h"

// Any C library header first: it is what defines __GLIBC__.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void GiveFreedMemoryBack() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}
