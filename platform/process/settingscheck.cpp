/*
 * Runs two environment values through their text parsers and returns a line for each one refused
 * or cut down, changing no setting itself.
 */
#include "platform/process/settingscheck.h"

#include "platform/host/textescape.h"
#include "platform/dosfs/readahead.h"
#include "platform/process/heap.h"

#include <cstdlib>

std::vector<std::string> UnusableSettings() {
    std::vector<std::string> lines;
    size_t bytes = 0;
    const char* heap = std::getenv("DORVA_HEAP_LIMIT");
    // Unset and empty both pass silently, while "12k" or "0" is reported; the parsed size itself
    // goes unused.
    if (heap && *heap && !HeapLimitFromText(heap, bytes)) {
        lines.push_back("DORVA_HEAP_LIMIT=\"" + EscapeControlBytes(heap) +
                        "\" is not a positive number of bytes: the default is used");
    }
    const char* readAhead = std::getenv("DORVA_READAHEAD");
    if (readAhead && *readAhead) {
        long threads = 0;
        if (!ReadAheadWorkersFromText(readAhead, threads)) {
            // The text is quoted as it was set, so its control bytes are escaped first.
            lines.push_back("DORVA_READAHEAD=\"" + EscapeControlBytes(readAhead) +
                            "\" is not a number of threads (0 to " +
                            std::to_string(MaxReadAheadWorkers) + "): one per processor is used");
        } else if (threads > MaxReadAheadWorkers) {
            // Parsing succeeded here, so the number is printed instead of the text.
            lines.push_back("DORVA_READAHEAD=" + std::to_string(threads) + " is more than " +
                            std::to_string(MaxReadAheadWorkers) + " threads: " + std::to_string(MaxReadAheadWorkers) +
                            " are used");
        }
    }
    return lines;
}
