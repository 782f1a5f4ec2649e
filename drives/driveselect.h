// The drive selection screen.
#pragma once

// The chosen drive (1 = A .. 26 = Z, DriveText set) or 0 on Esc.
int SelectDrive();
