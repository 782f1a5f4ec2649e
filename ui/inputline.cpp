// The one-line editor every typed entry goes through.
#include "ui/inputline.h"

#include "state/state.h"
#include "platform/console/console.h"
#include "ui/format.h"

namespace {

constexpr size_t TextMax = 255;
constexpr size_t FillLength = 75;
constexpr uint8_t FillChar = 249;  // ∙

// Enter and Esc end an entry; no extended key does.
const CharSet InputExitKeys = CharSet().set(13).set(27);
const CharSet InputExitScanCodes;

// The field is maxLength cells: the text, then the fill after it.
void ShowField(const std::string& text, size_t maxLength, char fill, int x0, int y0, size_t p) {
    ConGotoXY(x0, y0);
    // The fill goes on first and the cut comes after, so the cells behind a shortened text are
    // overwritten and no deleted character stays on the screen.
    std::string shown = text + std::string(FillLength, fill);
    ConWrite(shown.substr(0, maxLength));
    ConGotoXY(x0 + static_cast<int>(p) - 1, y0);
}

}  // namespace

CharSet CharRange(int from, int to) {
    CharSet set;
    for (int c = from; c <= to; c++) {
        // Codes outside 0..255 are skipped, since set() throws for a position the bitset lacks; a
        // range with from above to gives an empty set.
        if (c >= 0 && c < 256) set.set(static_cast<size_t>(c));
    }
    return set;
}

void InputLine(const std::string& initial, std::string& result, int maxLength, const CharSet& allowed,
               bool upperCase) {
    std::string text = initial.substr(0, TextMax);
    if (upperCase) text = UpperCaseText(text);
    // A negative length counts as 0; cast directly it would become a huge size_t and lift the
    // limit.
    size_t max = maxLength < 0 ? 0 : static_cast<size_t>(maxLength);
    bool insert = false;
    int x0 = ConWhereX(), y0 = ConWhereY();
    // The cursor counts from 1 and stays within 1..text.size() + 1, where the last value is the
    // place just after the text.
    size_t p = 1;

    ShowField(text, max, static_cast<char>(FillChar), x0, y0, p);
    for (;;) {
        bool extended = false;
        LastKey = ConReadKey();
        // Raised before the test against allowed, so a set holding only capitals also takes small
        // letters.
        if (upperCase && LastKey >= 'a' && LastKey <= 'z') LastKey = static_cast<uint8_t>(LastKey - 32);

        if (allowed.test(LastKey)) {
            // Past the last character there is nothing to overwrite, so typing there appends in
            // either mode.
            if (insert || p >= text.size() + 1) {
                text.insert(p - 1, 1, static_cast<char>(LastKey));
            } else {
                text[p - 1] = static_cast<char>(LastKey);
            }
            p++;
        }
        // With "ABC" and p = 4, index 2 (the C) goes and p becomes 3.
        if (LastKey == 8 && p > 1) {
            text.erase(p - 2, 1);
            p--;
        }
        if (LastKey == 0) {
            extended = true;
            // The scan code is read after the allowed test, so Left (75) is not entered as a "K".
            LastKey = ConReadKey();
            switch (LastKey) {
                case 82:  // Insert: the cursor shows the mode
                    insert = !insert;
                    ConSetCursorType(insert ? 3 : 5, 6);
                    break;
                case 83:  // Delete
                    if (p <= text.size()) text.erase(p - 1, 1);
                    break;
                case 71:  // Home
                    p = 1;
                    break;
                case 79:  // End
                    p = text.size() + 1;
                    break;
                case 75:  // Left
                    if (p > 1) p--;
                    break;
                case 77:  // Right
                    if (p < text.size() + 1) p++;
                    break;
                default:
                    break;
            }
        }
        // The limit is applied after the edit: inserting into a full field pushes its last
        // character out, and one typed at the end is dropped again.
        if (text.size() > max) text.resize(max);
        if (p > max + 1) p = max + 1;
        ShowField(text, max, static_cast<char>(FillChar), x0, y0, p);
        if (InputExitKeys.test(LastKey) || (extended && InputExitScanCodes.test(LastKey))) break;
    }

    // Drawn once more with blanks to take the fill dots off the screen; the cursor shape is then
    // reset in case insert mode was on.
    ShowField(text, max, ' ', x0, y0, p);
    ConSetCursorType(5, 6);
    result = text;
}
