#include "platform/process/settingscheck.h"

#include "platform/console/textescape.h"

#include <cstdlib>

namespace {

// Digits only, at most 19 of them (so the value fits).
bool Decimal(const std::string& text, unsigned long long& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    return true;
}

}  // namespace

std::vector<std::string> UnusableSettings() {
    std::vector<std::string> lines;
    unsigned long long n = 0;
    const char* heap = std::getenv("DORVA_HEAP_LIMIT");
    if (heap && *heap && (!Decimal(heap, n) || n == 0)) {
        lines.push_back("DORVA_HEAP_LIMIT=\"" + EscapeControlBytes(heap) +
                        "\" is not a positive number of bytes: the default is used");
    }
    const char* readAhead = std::getenv("DORVA_READAHEAD");
    if (readAhead && *readAhead) {
        // Read as the read-ahead reads it (strtol: blanks and a sign allowed).
        char* end = nullptr;
        long threads = std::strtol(readAhead, &end, 10);
        if (!end || *end != 0 || threads < 0) {
            lines.push_back("DORVA_READAHEAD=\"" + EscapeControlBytes(readAhead) +
                            "\" is not a number of threads (0 to 64): one per processor is used");
        } else if (threads > 64) {
            lines.push_back("DORVA_READAHEAD=" + std::to_string(threads) + " is more than 64 threads: 64 are used");
        }
    }
    return lines;
}
