#include "scan/linetable.h"

#include "platform/heap.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

int LineCount = 1;

namespace {

// Slot i lives at index i - 1. Slots past the end of the vector are empty;
// the vector only grows while a scan appends.
std::vector<ReportLine> Slots;
const ReportLine EmptySlot{};

// A block for a text and, after it, a length byte and a name.
HeapText* NewHeapText(std::string_view text, std::string_view name = {}) {
    size_t extra = name.empty() ? 0 : 1 + name.size();
    auto* t = static_cast<HeapText*>(HeapAlloc(HeapTextBytes(text.size() + extra)));
    t->Length = uint32_t(text.size());
    if (!text.empty()) std::memcpy(t->Bytes, text.data(), text.size());
    if (extra) {
        t->Bytes[text.size()] = char(name.size());
        std::memcpy(t->Bytes + text.size() + 1, name.data(), name.size());
    }
    return t;
}

std::string_view TextOf(const HeapText* t) {
    if (!t) return {};
    return std::string_view(t->Bytes, t->Length);
}

// The DOS name stored after a directory line's text; empty for other lines.
std::string_view NameOf(const ReportLine& slot) {
    if (!slot.Parent || !slot.LineText) return {};
    const char* after = slot.LineText->Bytes + slot.LineText->Length;
    return std::string_view(after + 1, uint8_t(after[0]));
}

}  // namespace

size_t HeapTextBytes(size_t length) {
    size_t bytes = offsetof(HeapText, Bytes) + length;
    return bytes < sizeof(HeapText) ? sizeof(HeapText) : bytes;
}

size_t LineHeapBytes(int i) {
    const ReportLine& slot = LineSlot(i);
    size_t bytes = 0;
    if (slot.LineText) {
        std::string_view name = NameOf(slot);
        bytes += HeapTextBytes(slot.LineText->Length + (name.empty() ? 0 : 1 + name.size()));
    }
    if (slot.LinePath) bytes += HeapTextBytes(slot.LinePath->Length);
    return bytes;
}

const ReportLine& LineSlot(int i) {
    if (i < 1 || size_t(i) > Slots.size()) return EmptySlot;
    return Slots[size_t(i) - 1];
}

std::string_view LineTextOf(int i) { return TextOf(LineSlot(i).LineText); }

int LineParentOf(int i) { return LineSlot(i).Parent; }

std::string LinePathOf(int i) {
    const ReportLine& slot = LineSlot(i);
    if (!slot.LineText) return {};
    if (slot.LinePath) return std::string(TextOf(slot.LinePath));
    if (!slot.Parent) return "*";
    // Up through the parents to the root's line (or a line that knows its
    // whole path), then the names down again.
    std::vector<std::string_view> names;
    std::string path;
    size_t length = 0;
    for (int at = i; at > 0;) {
        const ReportLine& s = LineSlot(at);
        if (s.LinePath) {
            path = TextOf(s.LinePath);
            break;
        }
        if (!s.Parent) break;
        names.push_back(NameOf(s));
        length += names.back().size() + 1;
        at = s.Parent;
    }
    if (path == "*") path.clear();
    path.reserve(path.size() + length);
    for (size_t k = names.size(); k-- > 0;) {
        path += '\\';
        path += names[k];
    }
    return path;
}

void AddReportLine(std::string_view text, std::string_view path) {
    if (LineCount < 1) LineCount = 1;
    if (Slots.size() < size_t(LineCount)) Slots.resize(size_t(LineCount));
    ReportLine& slot = Slots[size_t(LineCount) - 1];
    // The display text keeps its width; a path is kept whole, since a cut
    // path would name another directory.
    slot.LineText = NewHeapText(text.substr(0, LineTextWidth));
    slot.LinePath = path == "*" ? nullptr : NewHeapText(path);
    slot.Parent = 0;
    LineCount++;
}

int AddDirectoryLine(std::string_view text, int parentLine, std::string_view name) {
    if (LineCount < 1) LineCount = 1;
    if (Slots.size() < size_t(LineCount)) Slots.resize(size_t(LineCount));
    int index = LineCount;
    ReportLine& slot = Slots[size_t(index) - 1];
    name = name.substr(0, 255);
    slot.LineText = NewHeapText(text.substr(0, LineTextWidth), name);
    slot.LinePath = nullptr;
    slot.Parent = parentLine;
    LineCount++;
    return index;
}

void ReplaceLineText(int i, std::string_view text) {
    if (i < 1 || size_t(i) > Slots.size() || !Slots[size_t(i) - 1].LineText) return;
    HeapText* t = Slots[size_t(i) - 1].LineText;
    text = text.substr(0, std::min<size_t>(t->Length, LineTextWidth));
    std::memcpy(t->Bytes, text.data(), text.size());
}

void ReleaseReportLines() {
    // Every filled slot, which after a scan is exactly 1 .. LineCount - 2.
    for (ReportLine& slot : Slots) {
        HeapFree(slot.LineText);
        HeapFree(slot.LinePath);
        slot = ReportLine{};
    }
}

void EmptyLineTable() {
    Slots.clear();
    LineCount = 1;
}
