// "P" in the main view: the print dialog.
#pragma once

// Asks where to and whether the line drawing stays, then prints. Leaves a
// blank in LastKey, the text window at MainArea and the screen colours.
void PrintReport();
