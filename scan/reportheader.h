// The six header lines above the tree and the footer below it.
#pragma once

void AddReportHeader();
void AddReportFooter();
