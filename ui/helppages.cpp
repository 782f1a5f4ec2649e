// The texts of the ten help pages, in code page 437.
#include "ui/helppages.h"

namespace {

// Each inner list is one page, top row first, and the row pointers it leaves out become null. Page
// 2 lists ten rows, so its entries 10 and 11 are null, while page 1 fills all twelve and has no
// null after its last row: a reader has to stop at HelpPageRowsMax as well as at a null. A
// thirteenth row does not compile, but a missing page would, as twelve nulls. A hex escape takes
// in every hex digit after it, so the blank before ABCD on page 8 has to stay, or its letters
// would join the escape.
const char* const Pages[HelpPageCount][HelpPageRowsMax] = {
    // Page 1
    {
        "  Screen #              Topics           ",
        "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD        \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD",
        "     1               This Index          ",
        "     2               Key Quick-List      ",
        "     3               Browsing the list   ",
        "     4               LOOK at a directory ",
        "     5               PRINT report        ",
        "     6               FIND a directory    ",
        "     7               NEW drive selection ",
        "     8               KILL a directory    ",
        "     9               SHELL to DOS        ",
        "    10               Command Line Options",
    },
    // Page 2
    {
        "Actions Available From The Main View Screen",
        "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD",
        "",
        " \x18\x19\x1A\x1B   - Scroll Screen     ",
        " ENTER  - View File List    ",
        " P      - Print DORVA Report",
        " F      - Directory Find    ",
        " N      - Read New Drive    ",
        " K      - Kill Directory    ",
        " F10    - Shell To DOS      ",
    },
    // Page 3
    {
        "",
        "From the tree view area you have several options:",
        "Browse, Print, Search, New Drive, and Quit",
        "",
        "BROWSE is simply looking at your tree structure.",
        "",
        "You can move your cursor bar with these keys:",
        "Up Arrow, Down Arrow, PgUp, PgDn, Home, and End",
        "",
    },
    // Page 4
    {
        "",
        "Also available from the tree view area is the",
        "Look at Directory function.",
        "",
        "LOOK at directory allows you to see the files",
        "within the directory your cursor bar is on.",
        "",
        "Simply move down to the one you want and press ENTER.",
        "You can scroll the list up and down, ESC will quit.",
        "",
        "From here you can also press ENTER on a file to view it.",
        "",
    },
    // Page 5
    {
        "",
        "Print Chart is available from the tree view area.",
        "",
        "PRINT will dump the directory tree to a file or printer.",
        "Pressing \"P\" from the tree view will pop up a list of options.",
        "",
        "Use the Up/Down arrows to select which item to edit",
        "Left/Right arrows change the option selected",
        "",
        "Press ENTER to start printing, or ESC to abort",
        "",
    },
    // Page 6
    {
        "",
        "Directory Search is available from the tree view area.",
        "",
        "FIND will attempt to find a directory that matches the",
        "one you request. Press \"F\" from the tree view, and enter",
        "the first few letters of a directory name to find, and",
        "DORVA will move to the first one it finds.",
        "",
        "ESC will abort the find and return to the tree view.",
        "",
    },
    // Page 7
    {
        "",
        "New Drive is available from the tree view area.",
        "",
        "NEW DRIVE will re-read all directory information",
        "from the disk. When using floppies, just chose the",
        "same drive to read the new disk. Select the new drive",
        "by pressing the correct DOS drive letter.",
        "",
        "ESC will abort and return to the tree view.",
        "",
    },
    // Page 8
    {
        "",
        "KILL will delete all files in a directory, and remove",
        "that directory from the drive. All subdirectories are",
        "deleted too! In this tree structure:",
        "\xC3\xC4 STUFF                                             ",
        "\xB3  \xC0\xC4 ABCD      If ABCD was KILLed, all directories  ",
        "\xB3     \xC0\xC4 AZZ    that start with \"A\" would be deleted.",
        "\xC3\xC4 III                                               ",
        "\xB3  \xC3\xC4 BBB                                            ",
        "\xB3  \xC0\xC4 MMM              > > > BE CAREFULL < < <       ",
        "",
        "ESC will abort at any point and return to the tree view.",
    },
    // Page 9
    {
        "",
        "You can Shell to DOS from the tree view area.",
        "",
        "SHELL will swap memory to EMS or a disk file and",
        "execute any DOS command or program you want.",
        "",
        "Please see the documentation for important information",
        "and tips for using the Shell command.",
        "",
        "ESC will abort and return to the tree view.",
        "",
    },
    // Page 10
    {
        "",
        "DORVA has options available from the command line,",
        "and can be combined in any order you want.",
        "",
        "- To indicate which drive to use, give the drive letter",
        "- /LCD   Laptop color set                              ",
        "- /M     Memory buffer on reads (default)              ",
        "- /D     Disk buffer on reads                          ",
        "",
        "Examples:     DORVA c:        ",
        "              DORVA F: /LCD /D",
        "",
    },
};

}  // namespace

// Hands out a pointer to the first row pointer of the page, not a copy. Table and texts are static
// constants, so the pointer stays good for the whole run and the caller must not free it. It
// carries no length: entries 0 to HelpPageRowsMax - 1 may be read, and each must be checked for
// null before it is used as text. Testing the first character is not enough, since that would take
// a spacer row for an unused one.
const char* const* HelpPageRows(int page) {
    // A number outside the table becomes page 1, so the result is never null and the index below
    // stays in bounds. This is no wrap-around: 11 gives page 1, but 0 gives page 1 too and not
    // page 10, so a caller that wants to stop or wrap at the ends has to do it itself.
    if (page < 1 || page > HelpPageCount) page = 1;
    // Pages count from 1 and the array from 0, so page 10 reads Pages[9].
    return Pages[page - 1];
}
