// 8.3 names for host names. Every host name in a directory gets one DOS
// name: its own upper-case form when that is a valid 8.3 name nobody in the
// directory took first, else a VFAT-style alias (DOCUME~1). A name handed
// out keeps naming the same host entry for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// An 8.3 name packed into 63 bits: 52 characters plus "none" per place fit
// base and extension in one word, so a directory's reserved names cost 8
// bytes each. 0 is never a code.
bool PackDosName(std::string_view name, uint64_t& code);  // case-blind; false when not 8.3
std::string UnpackDosName(uint64_t code);                 // upper case, "BASE.EXT"
size_t UnpackDosNameInto(uint64_t code, char (&name)[12]);  // the same, written there; gives its length

// The alias basis of a host name: base (dots and blanks dropped, leading
// dots first, other characters outside the 8.3 set as "_") and extension
// (the first 3 characters after the last dot).
void AliasBasis(std::string_view host, std::string& base, std::string& ext);
// The alias with number n: the first 6 characters of the base (fewer when
// n has more digits), "~n", then ".ext". Empty when n cannot fit.
std::string AliasName(const std::string& base, const std::string& ext, uint32_t n);

// The 64-bit hash by which a table knows a host name it gave an alias.
uint64_t HostNameHash(std::string_view host);

// The names that naming the whole directory at once (its host names in byte
// order, as NameTable::NameNew does) gives its subdirectories, worked out
// without naming every file: a file only matters where it could compete for
// a subdirectory's name. codes[i] is set for every i with isDir[i] (0 when
// no name is left for it); the other codes stay 0.
void NameSubdirectories(const std::vector<std::string_view>& hosts, const std::vector<uint8_t>& isDir,
                        std::vector<uint64_t>& codes);

// The names handed out in one host directory. It keeps no host names: a
// name whose owner is the name itself or its lower-case form needs none,
// and an alias keeps the hash of its owner's host name (finding the owner
// of an alias by name takes the directory's entries).
class NameTable {
public:
    enum class Owner { None, Upper, Lower, Hashed };
    // The DOS name of a host name named before.
    bool DosCodeOf(std::string_view host, uint64_t& code) const;
    // Who owns a DOS name: its own upper-case or lower-case form as the host
    // name, or the host name with the hash given.
    Owner OwnerOf(uint64_t code, uint64_t& hostHash) const;
    // The owner's host name when the name itself tells it.
    static std::string OwnerName(uint64_t code, Owner owner);
    // Whether the DOS name `code` of `host` is the name itself or its
    // lower-case form (Owner Upper or Lower: no hash is kept for it), told
    // from the two without a look into the table.
    static bool IsOwnName(std::string_view host, uint64_t code);
    bool IsTaken(uint64_t code) const;
    // Names host names seen for the first time. They must be in byte order
    // (the order that decides who keeps a clashing name) and not named yet.
    // A name that cannot be given (no alias number left) gets code 0.
    void NameNew(const std::vector<std::string_view>& hosts, std::vector<uint64_t>& codes);
    // Hands a taken alias to a new host entry: the services created an entry
    // by that DOS name after its owner had gone.
    void Rebind(uint64_t code, std::string_view host);
    // Takes over a name handed out before the table was made (a
    // subdirectory named when its parent was read for the report).
    void Seed(uint64_t code, std::string_view host);
    size_t Count() const { return KeptCount + Aliases.size(); }
    // Bytes this table holds on the heap, itself included.
    size_t Bytes() const;

    // A large directory's table waits in a scratch file while nothing looks
    // its names up, so that the memory of a huge directory goes back when
    // its list closes. Park writes it to fd (where it was parked before when
    // it has not changed since, or changed and still fits there; else at
    // `end`, which it moves on) and frees its arrays; false when the file
    // refuses, and the table stays as it was. Unpark reads it back; false
    // when the file cannot give it. Nothing else may be asked of a parked
    // table.
    bool Park(int fd, off_t& end);
    bool Unpark(int fd);
    bool IsParked() const { return Parked; }
    // Forgets where an unparked table was written (its file was emptied):
    // the next Park writes it anew.
    void ForgetParkedCopy();

private:
    // Keeps tables outside the program's memory while a command runs.
    friend struct NameTableStore;
    struct Alias {
        uint64_t Code;
        uint64_t HostHash;
    };
    void AddKept(uint64_t code, bool lowerOwner);
    void AddAlias(uint64_t code, uint64_t hostHash);
    bool FindKept(uint64_t code, bool& lowerOwner) const;
    const Alias* FindAliasByCode(uint64_t code) const;
    const Alias* FindAliasByHash(uint64_t hostHash) const;
    void IndexAliases(size_t capacity);
    size_t AliasSlots() const { return AliasIndex.size() / 2; }

    // Names whose owner is the name itself or its lower-case form: only the
    // code, bit 63 set for the lower-case owner.
    std::vector<uint64_t> Kept;
    uint32_t KeptCount = 0;
    // Every other name: aliases and mixed-case owners.
    std::vector<Alias> Aliases;
    // Alias index + 1: the first half by host hash, the second by code.
    std::vector<uint32_t> AliasIndex;

    // Where the table was last written to its scratch file and how much
    // room it has there (ParkedAt -1: never), the lengths of its arrays
    // while parked, and whether names were handed out since it was
    // written (then the copy is stale).
    off_t ParkedAt = -1;
    size_t ParkedRoom = 0;
    size_t ParkedSizes[3] = {};
    bool Parked = false;
    bool ChangedSincePark = true;
};
