#include "scan/linetable.h"

#include "platform/heap.h"

#include <cstddef>
#include <cstring>
#include <vector>

int LineCount = 1;

namespace {

// Slot i lives at index i - 1. Slots past the end of the vector are empty;
// the vector only grows while a scan appends.
std::vector<ReportLine> Slots;
const ReportLine EmptySlot{};

HeapText* NewHeapText(std::string_view text) {
    auto* t = static_cast<HeapText*>(HeapAlloc(HeapTextBytes(text.size())));
    t->Length = uint32_t(text.size());
    if (!text.empty()) std::memcpy(t->Bytes, text.data(), text.size());
    return t;
}

std::string_view TextOf(const HeapText* t) {
    if (!t) return {};
    return std::string_view(t->Bytes, t->Length);
}

}  // namespace

size_t HeapTextBytes(size_t length) {
    size_t bytes = offsetof(HeapText, Bytes) + length;
    return bytes < sizeof(HeapText) ? sizeof(HeapText) : bytes;
}

const ReportLine& LineSlot(int i) {
    if (i < 1 || size_t(i) > Slots.size()) return EmptySlot;
    return Slots[size_t(i) - 1];
}

std::string_view LineTextOf(int i) { return TextOf(LineSlot(i).LineText); }
std::string_view LinePathOf(int i) { return TextOf(LineSlot(i).LinePath); }

void AddReportLine(std::string_view text, std::string_view path) {
    if (LineCount < 1) LineCount = 1;
    if (Slots.size() < size_t(LineCount)) Slots.resize(size_t(LineCount));
    ReportLine& slot = Slots[size_t(LineCount) - 1];
    // The display text keeps its width; a path is kept whole, since a cut
    // path would name another directory.
    slot.LineText = NewHeapText(text.substr(0, LineTextWidth));
    slot.LinePath = NewHeapText(path);
    LineCount++;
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
