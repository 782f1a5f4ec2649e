// In-process stand-ins for an expanded memory manager and an extended
// memory driver, so the swap engine's expanded and extended paths run for
// real in tests. Each keeps its memory in host buffers, counts what it was
// asked to do, and can be told to fail a given call.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class FakeExpandedManager {
public:
    // Installs the manager behind INT 67h and its device "EMMXXXX0".
    explicit FakeExpandedManager(uint16_t freePages = 256, bool ready = true, bool remote = false);
    ~FakeExpandedManager();

    uint16_t FreePages;
    int MapCalls = 0;
    int FailMapCall = 0;        // the n-th mapping (from 1) fails; 0 never
    bool FailFrame = false;     // function 41h fails
    int SaveCalls = 0, RestoreCalls = 0;
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> Handles;

    // The bytes a handle holds, its pages one after the other (the page in
    // the frame as the frame shows it).
    std::vector<uint8_t> Contents(uint16_t handle);
};

class FakeExtendedDriver {
public:
    // Installs the driver and has DetectExtendedDriver find it.
    explicit FakeExtendedDriver(uint16_t freeKb = 4096);
    ~FakeExtendedDriver();

    uint16_t FreeKb;
    uint8_t QueryError = 0;    // function 08h fails with this code
    uint8_t ReleaseError = 0;  // function 0Ah fails with this code
    int FailMoveCall = 0;      // the n-th move (from 1) fails; 0 never
    std::vector<uint32_t> MoveLengths;
    std::map<uint16_t, std::vector<uint8_t>> Blocks;
};
