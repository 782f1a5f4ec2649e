/*
 * Builds the short texts for a terminal that is too small, filling each line with as many whole
 * pieces as fit, and recognises the keys that quit.
 */
#include "platform/console/toosmallnotice.h"

namespace {

// Pieces that read badly when broken ("80 x 25") are kept whole.
std::vector<std::string> Wrapped(const std::vector<std::string>& pieces, int width) {
    // With a limit of 0 the cutting loop below would erase nothing and never end.
    if (width < 1) width = 1;
    size_t limit = static_cast<size_t>(width);
    std::vector<std::string> lines;
    std::string line;
    for (std::string piece : pieces) {
        // The 1 is the joining space: at width 20, "terminal to at least" fills its line exactly
        // and "80 x 25" starts the next.
        if (!line.empty() && line.size() + 1 + piece.size() <= limit) {
            line += " " + piece;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
        while (piece.size() > limit) {
            lines.push_back(piece.substr(0, limit));
            piece.erase(0, limit);
        }
        line = piece;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

std::vector<std::string> TooSmallNotice(int width, int height) {
    return Wrapped({"Please", "enlarge", "the", "terminal", "to", "at", "least", "80 x 25",
                    "(now " + std::to_string(width) + " x " + std::to_string(height) + ")"},
                   width);
}

std::vector<std::string> TooSmallQuitHint(int width) {
    return Wrapped({"or", "press", "q", "or", "Ctrl-C", "to", "quit"}, width);
}

bool IsTooSmallQuitKey(int keyByte) { return keyByte == 3 || keyByte == 'q' || keyByte == 'Q'; }
