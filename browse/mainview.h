// The main tree view: the report under a command line, a bar, and the
// keys that start every command on the line under the bar.
#pragma once

void MainTreeView();
