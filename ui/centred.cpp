// Text centred on the current line of the current text window.
#include "ui/centred.h"

#include "platform/console/console.h"

void WriteCentredNoBreak(const std::string& text) {
    ConWindowRect w = ConCurrentWindow();
    long width = w.X2 - w.X1 + 1;
    long length = static_cast<long>(text.size());
    // A text wider than the window gets no blanks in front.
    if (length < width) ConWrite(std::string(static_cast<size_t>((width - length) / 2), ' '));
    ConWrite(text);
}

void WriteCentred(const std::string& text) {
    WriteCentredNoBreak(text);
    ConWriteLn();
}
