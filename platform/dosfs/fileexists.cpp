/*
 * Tests readability by really opening the file, then closes the handle again.
 */
#include "platform/dosfs/fileexists.h"

#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"

bool FileExists(const std::string& name) {
    int handle = -1;
    if (DosOpen(name, DosReadOnly, handle) != DosOk) return false;
    DosClose(handle);
    return true;
}
