// F1: ten pages of help in one box, paged with PgDn and PgUp, closed by Esc.
#pragma once

// Leaves a blank in LastKey, so the Esc that closed it is not seen again.
void ShowHelp();
