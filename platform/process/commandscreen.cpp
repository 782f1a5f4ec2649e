/*
 * Keeps a libvterm terminal in step with the console's cell buffer, in both directions. The
 * constructor turns the buffer into escape sequences and feeds them in, so the terminal starts
 * with the same picture. After that, bytes given to Feed change the terminal, its callbacks set
 * Dirty, and Draw writes the cells back as CP437 glyphs and DOS attributes. Keys and the
 * terminal's own replies gather in Pending until TakeOutput hands them over.
 */
#include "platform/process/commandscreen.h"

#include "platform/console/console.h"
#include "platform/host/cp437.h"
#include "platform/console/terminal_colours.h"

#include <vterm.h>

#include <cstring>

namespace {

// Key relies on F1 to F10 being consecutive, 59 to 68.
constexpr uint8_t ScanUp = 72, ScanDown = 80, ScanLeft = 75, ScanRight = 77, ScanHome = 71, ScanEnd = 79,
                  ScanPgUp = 73, ScanPgDn = 81, ScanInsert = 82, ScanDelete = 83, ScanF1 = 59, ScanF10 = 68;

// Default colours return an untouched CellColour, and indexes 0 to 15 stay indexes; a higher one,
// such as 196, becomes RGB. The colour is taken by value because the conversion overwrites it.
CellColour ColourOfCell(const VTermScreen* screen, VTermColor c, bool foreground) {
    CellColour out;
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return out;
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) {
        out.Type = CellColour::Indexed;
        out.Index = c.indexed.idx;
        return out;
    }
    vterm_screen_convert_color_to_rgb(screen, &c);
    out.Type = CellColour::Rgb;
    out.R = c.rgb.red;
    out.G = c.rgb.green;
    out.B = c.rgb.blue;
    return out;
}

// The SGR sequence that gives a DOS attribute, to seed the terminal with
// what the screen shows.
std::string SgrFor(uint8_t attr) {
    // The leading 0 clears a blink left by the attribute before. For 0x9E this gives foreground
    // 14, background 1 and, from bit 7, blink.
    std::string s = "\033[0;38;5;" + std::to_string(DosColourToAnsi(attr & 15)) + ";48;5;" +
                    std::to_string(DosColourToAnsi((attr >> 4) & 7));
    if (attr & 0x80) s += ";5";
    return s + "m";
}

}  // namespace

CommandScreen::CommandScreen() {
    Vt = vterm_new(ScreenRows, ScreenColumns);
    vterm_set_utf8(Vt, 1);
    vterm_output_set_callback(Vt, Output, this);
    Screen = vterm_obtain_screen(Vt);
    // Static because libvterm keeps the pointer, not a copy; each constructor fills in the same
    // values.
    static VTermScreenCallbacks callbacks;
    std::memset(&callbacks, 0, sizeof callbacks);
    callbacks.damage = [](VTermRect, void* user) {
        static_cast<CommandScreen*>(user)->Dirty = true;
        return 1;
    };
    callbacks.movecursor = [](VTermPos, VTermPos, int, void* user) {
        static_cast<CommandScreen*>(user)->Dirty = true;
        return 1;
    };
    vterm_screen_set_callbacks(Screen, &callbacks, this);
    vterm_screen_enable_altscreen(Screen, 1);
    vterm_screen_reset(Screen, 1);

    // What the screen shows now, so the command writes over it.
    std::string seed;
    // Every row is addressed by position, so the full 80 characters of one row never wrap or
    // scroll into the next.
    for (int y = 1; y <= ScreenRows; y++) {
        seed += "\033[" + std::to_string(y) + ";1H";
        // No attribute byte equals -1, so each row starts with its own colour sequence.
        int last = -1;
        for (int x = 1; x <= ScreenColumns; x++) {
            const uint8_t* cell = &ScreenCells[(y - 1) * 160 + (x - 1) * 2];
            if (cell[1] != last) {
                seed += SgrFor(cell[1]);
                last = cell[1];
            }
            AppendUtf8(seed, cell[0] == 0 ? U' ' : Cp437ToUnicode(cell[0]));
        }
    }
    ConWindowRect w = ConCurrentWindow();
    // The console's cursor counts from its window, the terminal's from the screen: with X1 = 11
    // and column 3 it goes to 13. Colours are reset first, so the command starts with the
    // defaults.
    seed += "\033[0m\033[" + std::to_string(w.Y1 + ConWhereY() - 1) + ";" + std::to_string(w.X1 + ConWhereX() - 1) + "H";
    Feed(seed.data(), seed.size());
    vterm_screen_flush_damage(Screen);
    // Replies provoked by the seed must not reach the command as input.
    Pending.clear();
}

// This frees the screen too, which belongs to the terminal.
CommandScreen::~CommandScreen() { vterm_free(Vt); }

void CommandScreen::Output(const char* s, size_t len, void* user) {
    static_cast<CommandScreen*>(user)->Pending.append(s, len);
}

void CommandScreen::Feed(const char* bytes, size_t count) {
    vterm_input_write(Vt, bytes, count);
    // Damage still held back is reported now, so Changed is right when Feed returns.
    vterm_screen_flush_damage(Screen);
}

void CommandScreen::Draw() {
    for (int y = 0; y < ScreenRows; y++) {
        for (int x = 0; x < ScreenColumns; x++) {
            VTermScreenCell cell;
            VTermPos pos{y, x};
            // A row is 80 cells of two bytes, character then attribute: row 2, column 5 starts at
            // byte 330.
            uint8_t* out = &ScreenCells[y * 160 + x * 2];
            if (!vterm_screen_get_cell(Screen, pos, &cell)) continue;
            uint32_t ch = cell.chars[0];
            // 0 is an empty cell and 0xFFFFFFFF the right half of a wide glyph. Combining marks
            // after the first character are not shown.
            int glyph = ch == 0 || ch == 0xFFFFFFFFu ? ' ' : UnicodeToCp437(char32_t(ch));
            if (glyph < 0 || cell.width > 1) glyph = '?';  // a wide glyph: one cell of its own, the next blank
            CellLook look;
            look.Fg = ColourOfCell(Screen, cell.fg, true);
            look.Bg = ColourOfCell(Screen, cell.bg, false);
            look.Bold = cell.attrs.bold;
            look.Reverse = cell.attrs.reverse;
            look.Blink = cell.attrs.blink;
            out[0] = uint8_t(glyph);
            out[1] = DosAttributeFor(look);
        }
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(Vt), &cursor);
    ConWindowRect w = ConCurrentWindow();
    // Reverses the constructor's sum, from a count starting at 0: column 12 with X1 = 11 gives 3.
    ConGotoXY(cursor.col + 1 - w.X1 + 1, cursor.row + 1 - w.Y1 + 1);
    Dirty = false;
}

void CommandScreen::Key(uint8_t first, uint8_t scanCode) {
    if (first == 0) {
        VTermKey key = VTERM_KEY_NONE;
        switch (scanCode) {
            case ScanUp: key = VTERM_KEY_UP; break;
            case ScanDown: key = VTERM_KEY_DOWN; break;
            case ScanLeft: key = VTERM_KEY_LEFT; break;
            case ScanRight: key = VTERM_KEY_RIGHT; break;
            case ScanHome: key = VTERM_KEY_HOME; break;
            case ScanEnd: key = VTERM_KEY_END; break;
            case ScanPgUp: key = VTERM_KEY_PAGEUP; break;
            case ScanPgDn: key = VTERM_KEY_PAGEDOWN; break;
            case ScanInsert: key = VTERM_KEY_INS; break;
            case ScanDelete: key = VTERM_KEY_DEL; break;
            default:
                // Scan code 59 gives function key 1, 68 gives 10.
                if (scanCode >= ScanF1 && scanCode <= ScanF10) key = VTermKey(VTERM_KEY_FUNCTION(scanCode - ScanF1 + 1));
                break;
        }
        if (key != VTERM_KEY_NONE) vterm_keyboard_key(Vt, key, VTERM_MOD_NONE);
        return;
    }
    // These must come before the control key test below, which would send the raw byte instead of
    // the terminal's encoding for the key.
    switch (first) {
        case 13: vterm_keyboard_key(Vt, VTERM_KEY_ENTER, VTERM_MOD_NONE); return;
        case 8: vterm_keyboard_key(Vt, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE); return;
        case 9: vterm_keyboard_key(Vt, VTERM_KEY_TAB, VTERM_MOD_NONE); return;
        case 27: vterm_keyboard_key(Vt, VTERM_KEY_ESCAPE, VTERM_MOD_NONE); return;
        default: break;
    }
    if (first < 32 || first == 127) {
        // Control keys go as they are: Ctrl-C reaches the command as its interrupt.
        Pending.push_back(char(first));
        return;
    }
    // Byte 130 is U+00E9, for example, and leaves as the UTF-8 bytes C3 A9.
    vterm_keyboard_unichar(Vt, uint32_t(Cp437ToUnicode(first)), VTERM_MOD_NONE);
}

std::string CommandScreen::TakeOutput() {
    std::string out;
    // The swap empties Pending, so each byte is handed over once.
    out.swap(Pending);
    return out;
}
