// The swap file: made new for every run in the directory the name says,
// kept to this program alone while the command runs, and removed through
// that directory, only while its name still names it. It starts with a
// header that marks it as this program's own and says what it holds, so
// that a file of that name left by an earlier run can be told from
// anybody else's, and an image that comes back damaged is noticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SwapFileHeader {
    char Magic[8];
    uint32_t Version;
    uint32_t HeaderBytes;  // where the image starts
    uint64_t ImageBytes;
    uint64_t Checksum;  // of the image, SwapChecksum
};
constexpr size_t SwapHeaderBytes = sizeof(SwapFileHeader);

SwapFileHeader MakeSwapHeader(uint64_t imageBytes, uint64_t checksum);
// Whether these first bytes of a file are a swap file header of this
// program (any image length and checksum).
bool IsSwapFileHeader(const uint8_t* head, size_t length);

// The image's checksum, taken piece by piece in order: start with
// SwapChecksumStart and fold each piece in; every piece but the last is a
// multiple of 8 bytes.
constexpr uint64_t SwapChecksumStart = 0x6A09E667F3BCC909ull;
uint64_t SwapChecksum(uint64_t sum, const uint8_t* piece, size_t length);

// Makes the swap file under `name` (a DOS path, made full against the
// current drive and directory now). A file of the name that is not a
// leftover swap file stays: then false.
bool CreateSwapFile(const std::string& name, uint16_t& handle);
void DeleteSwapFile(uint16_t handle);
