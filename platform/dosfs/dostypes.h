// What the DOS file services and their callers share: the attribute bits
// of an entry, the result codes, the handle that names no directory, and
// adding sizes. Result codes are DOS error codes: 0 done, 2 file not found,
// 3 path not found, 5 access denied, 6 invalid handle, 15 invalid drive,
// 16 current directory, 18 no more files, 21 drive not ready, 29 write fault.
#pragma once

#include "platform/host/sizes.h"

#include <cstdint>

constexpr uint8_t AttrReadOnly = 0x01;
constexpr uint8_t AttrHidden = 0x02;
constexpr uint8_t AttrSystem = 0x04;
constexpr uint8_t AttrVolume = 0x08;
constexpr uint8_t AttrDirectory = 0x10;
constexpr uint8_t AttrArchive = 0x20;
constexpr uint8_t AttrAll = 0x3F;

constexpr int DosOk = 0;
constexpr int DosFileNotFound = 2;
constexpr int DosPathNotFound = 3;
constexpr int DosAccessDenied = 5;
constexpr int DosInvalidHandle = 6;
constexpr int DosInvalidDrive = 15;
constexpr int DosCurrentDirectory = 16;
constexpr int DosNoMoreFiles = 18;
constexpr int DosWriteFault = 29;
constexpr int DosNotReady = 21;

// The handle that names no directory (of the tree walk, or of the services).
constexpr uint32_t NoDir = 0xFFFFFFFFu;

