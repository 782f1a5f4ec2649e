// The DOS name state out of memory while a command runs: every directory
// record, name table and recent listing waits in an unnamed temporary
// file (gone with the program, whatever its ending) and its memory goes
// back to the host. It comes back exactly as it was, so every DOS name
// handed out before the command names the same host entry after it. Each
// drive's held root, canonical name and current directory, and the drive
// map, stay.
#pragma once

// Writes the names to the store and frees their memory. False when they
// could not be stored: they then stay in memory as they were.
bool PutDosNamesAway();
// Reads the names back when they are away (any use of the file services
// does so too). When they cannot come back whole (a short read, a checksum
// that fails, a store that grew), the program ends as it does when its
// memory image cannot come back: the terminal given back, one line on
// standard error, exit code 1.
void BringDosNamesBack();
