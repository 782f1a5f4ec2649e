// The fit step that the main view and the file window share.
#include "browse/listscroll.h"

void FitListBar(int& top, int& bar, int rows, int lines, int lastBarLine) {
    // The bar steps back into the box one row at a time in the DOS design;
    // the sum of those steps is the same.
    if (bar > rows) {
        top += bar - rows;
        bar = rows;
    }
    if (bar < 1) {
        top -= 1 - bar;
        bar = 1;
    }
    if (top > lines - (rows - 1)) top = lines - (rows - 1);
    if (top < 1) top = 1;
    if (top + bar - 1 > lastBarLine) bar = lastBarLine - top + 1;
}
