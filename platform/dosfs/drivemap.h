// The drive map: which drive letters exist and which host directory each
// stands for. With DORVA_DRIVES set it is the whole map
// ("C=/home/me;D=/srv/data;A=/media/usb:removable"; an empty value counts
// as unset); otherwise it comes from the host's mount table.
#pragma once

#include "platform/dosfs/driveletters.h"
#include "platform/host/mounttable.h"

#include <string>
#include <vector>

// Builds the map once (later calls give the same map). False with a clear
// message in `error` for a bad DORVA_DRIVES (bad letter, bad syntax, no such
// directory); the program then reports it and ends before drawing.
bool LoadDriveMap(std::string& error);
// Maps a host directory named on the command line as a drive, after
// LoadDriveMap: the drive whose root it already is, else the first free
// letter from D: on (shown as mapped from the drive that holds it). Gives
// the drive, or 0 when `dir` is no directory (`error` empty, `cause` the
// host's words for why: "No such file or directory", "Not a directory")
// or no letter is free (`error` says so).
int MapHostDirectory(const std::string& dir, std::string& error, std::string& cause);
// Entry of drive 1 (A) .. 26 (Z); an empty entry for anything else.
const DriveMapEntry& DriveMapOf(int drive);

// True for a drive that shows a saved scan (DriveMapEntry::SavedScan):
// read-only, nothing on the host behind it.
bool DriveIsLoaded(int drive);

// The mount table as read when the drive map was loaded.
const std::vector<MountInfoEntry>& LoadedMounts();
