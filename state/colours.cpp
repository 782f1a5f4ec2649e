/*
 * Fills the two colour sets and copies one into the active set by display mode. InitColourSets
 * must run before UseScreenColours or Colour, since the sets are all zeros until then.
 */
#include "state/colours.h"

#include "platform/console/console.h"

ColourSet StandardColours;
ColourSet LaptopColours;
ColourSet ActiveColours;
uint16_t VideoSegment = 0xB800;

void InitColourSets() {
    StandardColours = {{15, 1, 15, 2, 15, 5, 15, 4, 14, 6, 0, 0, 7, 4, 7, 15, 2, 0, 3, 14}};
    LaptopColours = {{7, 0, 7, 0, 0, 7, 7, 4, 7, 6, 0, 0, 7, 0, 7, 0, 7, 0, 6, 7}};
    if (ConDisplayMode() == 7) {
        VideoSegment = 0xB000;
        // A copy: a later change to LaptopColours does not reach the active set.
        ActiveColours = LaptopColours;
    } else {
        VideoSegment = 0xB800;
        ActiveColours = StandardColours;
    }
}

void UseScreenColours() {
    ConTextColour(Colour(ScreenFg));
    ConTextBackground(Colour(ScreenBg));
}
