// The colour sets: 20 slots of the 16-colour text palette.
#pragma once

#include <cstdint>

enum ColourSlot {
    ScreenFg, ScreenBg, HelpFg, HelpBg, BarFg, BarBg, WarningFg, WarningBg,
    DialogFg, DialogBg, ChosenOptionBg, PromptFg, PromptBg, StatusFg, StatusBg,
    ProgressFg, ProgressBg, ListFg, ListBg, ListSummaryFg, ColourSlotCount
};

struct ColourSet {
    uint8_t Slot[ColourSlotCount];
    uint8_t operator[](int i) const { return Slot[i]; }
};

extern ColourSet StandardColours;
extern ColourSet LaptopColours;
extern ColourSet ActiveColours;
extern uint16_t VideoSegment;  // 0xB000 monochrome, 0xB800 colour

// Fills both sets and picks one by the display mode (7: laptop set).
void InitColourSets();

// Shorthand for ActiveColours.Slot[slot].
inline uint8_t Colour(ColourSlot slot) { return ActiveColours.Slot[slot]; }

// The screen's own text colours (ScreenFg on ScreenBg), as the report and
// the lines around the windows are written in.
void UseScreenColours();
