// The gauge.
#pragma once

// Full and light blocks, centred on the current row.
void ShowGauge(double done, double total, int width);
