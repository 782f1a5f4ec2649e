#include "scan/linetable.h"

#include "platform/process/heap.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

int LineCount = 1;

namespace {

int UnreadLines = 0;

// Slot i lives at index i - 1. Slots past the end are empty; the table
// only grows while a scan appends, in blocks, so that growing never copies
// it (a scan does not know beforehand how many lines it makes).
std::deque<ReportLine> Slots;
const ReportLine EmptySlot{};
// The slots while they wait in the report heap.
ReportLine* HeapSlots = nullptr;
size_t HeapSlotCount = 0;

// Bytes of the heap block that holds a text of this length.
size_t HeapTextBytes(size_t length) {
    size_t bytes = offsetof(HeapText, Bytes) + length;
    return bytes < sizeof(HeapText) ? sizeof(HeapText) : bytes;
}

// A block for a text and, after it, the tail: a directory's name (a length
// byte first) or a whole path (four length bytes first).
HeapText* NewHeapText(std::string_view text, std::string_view tail = {}, bool path = false) {
    size_t prefix = path ? sizeof(uint32_t) : 1;
    size_t extra = tail.empty() && !path ? 0 : prefix + tail.size();
    auto* t = static_cast<HeapText*>(HeapAlloc(HeapTextBytes(text.size() + extra)));
    t->Length = uint32_t(text.size());
    if (!text.empty()) std::memcpy(t->Bytes, text.data(), text.size());
    if (extra) {
        char* at = t->Bytes + text.size();
        if (path) {
            uint32_t length = uint32_t(tail.size());
            std::memcpy(at, &length, sizeof length);
        } else {
            at[0] = char(tail.size());
        }
        std::memcpy(at + prefix, tail.data(), tail.size());
    }
    return t;
}

std::string_view TextOf(const HeapText* t) {
    if (!t) return {};
    return std::string_view(t->Bytes, t->Length);
}

// What follows the text of a directory's line (its name) or of a line
// given its path (the path); empty for other lines.
std::string_view TailOf(const ReportLine& slot) {
    if (!slot.LineText || slot.Parent == 0) return {};
    const char* after = slot.LineText->Bytes + slot.LineText->Length;
    if (slot.Parent == GivenPath) {
        uint32_t length;
        std::memcpy(&length, after, sizeof length);
        return std::string_view(after + sizeof length, length);
    }
    return std::string_view(after + 1, uint8_t(after[0]));
}

}  // namespace

const ReportLine& LineSlot(int i) {
    if (i < 1 || size_t(i) > Slots.size()) return EmptySlot;
    return Slots[size_t(i) - 1];
}

std::string_view LineTextOf(int i) { return TextOf(LineSlot(i).LineText); }

std::string_view LineNameOf(int i) {
    const ReportLine& slot = LineSlot(i);
    if (!slot.LineText || slot.Parent == 0) return {};
    std::string_view tail = TailOf(slot);
    if (slot.Parent != GivenPath) return tail;
    size_t cut = tail.rfind('\\');
    return cut == std::string_view::npos ? tail : tail.substr(cut + 1);
}

std::string LinePathOf(int i) {
    const ReportLine& slot = LineSlot(i);
    if (!slot.LineText) return {};
    if (slot.Parent == GivenPath) return std::string(TailOf(slot));
    if (slot.Parent == 0) return "*";
    // Up through the parents to the root's line (or a line that knows its
    // whole path), then the names down again.
    std::vector<std::string_view> names;
    std::string path;
    size_t length = 0;
    for (int at = i; at > 0;) {
        const ReportLine& s = LineSlot(at);
        if (s.Parent == GivenPath) {
            path = TailOf(s);
            break;
        }
        if (s.Parent == 0) break;
        names.push_back(TailOf(s));
        length += names.back().size() + 1;
        at = s.Parent;
    }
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
    bool given = path != "*";
    slot.LineText = NewHeapText(text.substr(0, LineTextWidth), given ? path : std::string_view(), given);
    slot.Parent = given ? GivenPath : 0;
    LineCount++;
}

int AddDirectoryLine(std::string_view text, int parentLine, std::string_view name) {
    if (LineCount < 1) LineCount = 1;
    if (Slots.size() < size_t(LineCount)) Slots.resize(size_t(LineCount));
    int index = LineCount;
    ReportLine& slot = Slots[size_t(index) - 1];
    name = name.substr(0, 255);
    slot.LineText = NewHeapText(text.substr(0, LineTextWidth), name);
    slot.Parent = parentLine > 0 ? parentLine : 0;
    LineCount++;
    return index;
}

void ReplaceLineText(int i, std::string_view text) {
    if (i < 1 || size_t(i) > Slots.size() || !Slots[size_t(i) - 1].LineText) return;
    HeapText* t = Slots[size_t(i) - 1].LineText;
    text = text.substr(0, std::min<size_t>(t->Length, LineTextWidth));
    std::memcpy(t->Bytes, text.data(), text.size());
}

void MarkLineUnread(int i, int error, bool inPart) {
    if (error == 0 || i < 1 || size_t(i) > Slots.size()) return;
    ReportLine& slot = Slots[size_t(i) - 1];
    if (slot.ReadError == 0) UnreadLines++;
    // Every errno of Linux fits; anything beyond stands as an I/O error.
    slot.ReadError = uint8_t(error > 0 && error < 256 ? error : EIO);
    slot.ReadInPart = inPart;
}

int UnreadLineCount() { return UnreadLines; }

void ReleaseReportLines() {
    // Every filled slot, which after a scan is exactly 1 .. LineCount - 2.
    for (ReportLine& slot : Slots) {
        HeapFree(slot.LineText);
        slot = ReportLine{};
    }
}

void EmptyLineTable() {
    Slots.clear();
    LineCount = 1;
    UnreadLines = 0;
}

void MoveSlotsToHeap() {
    if (HeapSlots || Slots.empty()) return;
    size_t bytes = Slots.size() * sizeof(ReportLine);
    if (HeapLimit() - HeapUsedBytes() < bytes + 64) return;
    HeapSlots = static_cast<ReportLine*>(HeapAlloc(bytes));
    std::uninitialized_copy(Slots.begin(), Slots.end(), HeapSlots);
    HeapSlotCount = Slots.size();
    std::deque<ReportLine>().swap(Slots);
}

void MoveSlotsFromHeap() {
    if (!HeapSlots) return;
    Slots.assign(HeapSlots, HeapSlots + HeapSlotCount);
    HeapFree(HeapSlots);
    HeapSlots = nullptr;
    HeapSlotCount = 0;
}
