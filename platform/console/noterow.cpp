/*
 * Turns a host path into one row of terminal cells. The path is escaped, decoded to wide
 * characters and measured with wcwidth, because cells and characters differ in number; if it is
 * too wide, its end is kept behind dots.
 */
#include "platform/console/noterow.h"

#include "platform/host/textescape.h"

#include <cwchar>
#include <vector>

namespace {

// Decodes UTF-8 that EscapeControlBytes has made valid.
std::vector<wchar_t> Decode(const std::string& text) {
    std::vector<wchar_t> out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length, and each following byte adds six bits: C3 A9 has length
        // 2 and yields (3 << 6) | 0x29 = E9.
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (size_t k = 1; k < length && i + k < text.size(); k++) c = (c << 6) | (text[i + k] & 0x3F);
        out.push_back(static_cast<wchar_t>(c));
        i += length;
    }
    return out;
}

int CellsOf(wchar_t c) {
    int w = wcwidth(c);
    return w < 0 ? 1 : w;
}

}  // namespace

std::wstring HostNoteRow(const std::string& hostPath, int columns) {
    std::vector<wchar_t> chars = Decode(EscapeControlBytes(hostPath));
    for (wchar_t& c : chars) {
        if (wcwidth(c) < 0) c = L'?';
    }
    int total = 0;
    for (wchar_t c : chars) total += CellsOf(c);
    if (total <= columns) return std::wstring(chars.begin(), chars.end());
    // Keep the end: as many characters from the back as fit beside "...".
    int room = columns - 3;
    size_t first = chars.size();
    // At 80 columns 77 cells remain. A two-cell character facing one free cell ends the loop, so
    // the row may come out a cell short.
    while (first > 0 && CellsOf(chars[first - 1]) <= room) {
        room -= CellsOf(chars[first - 1]);
        first--;
    }
    // A combining mark left at the front would sit on the dots.
    while (first < chars.size() && wcwidth(chars[first]) == 0) first++;
    return L"..." + std::wstring(chars.begin() + static_cast<long>(first), chars.end());
}

int HostNoteCells(const std::wstring& row) {
    int n = 0;
    for (wchar_t c : row) n += CellsOf(c);
    return n;
}
