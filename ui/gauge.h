// The progress gauge: a row of `width` blocks, full for the part done,
// light for the rest.
#pragma once

// Full and light blocks, centred on the current row.
void ShowGauge(double done, double total, int width);

// How many blocks of such a gauge are full: done / total of the width,
// halves rounded up, none for a share below zero (or no number at all),
// never more than the width. A total of 0 counts as 1.
long GaugeBlocks(double done, double total, int width);
