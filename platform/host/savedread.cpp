// The saved-scan file read as a stream: the directory nesting is a count,
// and a value of a field nobody reads is skipped with a stack of brackets
// on the heap, so no input can overflow the program's stack.
#include "platform/host/savedread.h"

#include "platform/host/scratchfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t ChunkBytes = 256 * 1024;
constexpr uint64_t SizeMax = uint64_t(INT64_MAX);

// Replaces the whole chunk, so it may be called only when Pos has reached Len; unread bytes would
// be lost. False means no more bytes, for good: AtEnd stays set and the descriptor is not read
// again. ReadErrno tells a failed read from a plain end.
bool Refill(SavedSource& s) {
    if (s.AtEnd) return false;
    // Len must be added before it is cleared: after a first chunk of 262144 bytes the next starts
    // at 262144. At the end too, this leaves Offset just past the last byte.
    s.BufferStart += s.Len;
    s.Pos = s.Len = 0;
    if (s.Buffer.size() < ChunkBytes) s.Buffer.resize(ChunkBytes);
    for (;;) {
        ssize_t got;
        if (s.Positional) {
            // Guards the unsigned subtraction: a start at or past the limit gives 0 and ends the
            // run instead of wrapping to a huge count.
            uint64_t left = s.Limit > s.BufferStart ? s.Limit - s.BufferStart : 0;
            if (left == 0) {
                s.AtEnd = true;
                return false;
            }
            got = ::pread(s.Fd, s.Buffer.data(), size_t(left < ChunkBytes ? left : ChunkBytes), off_t(s.BufferStart));
        } else {
            got = ::read(s.Fd, s.Buffer.data(), ChunkBytes);
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) s.ReadErrno = errno;
        if (got <= 0) {
            s.AtEnd = true;
            return false;
        }
        // A pipe's bytes are kept where they can be read back at their offsets.
        if (s.SpoolFd >= 0 && !WriteWholeAt(s.SpoolFd, s.Buffer.data(), size_t(got), off_t(s.BufferStart))) {
            // A write that transfers nothing can fail without setting errno, and a zero ReadErrno
            // would pass for a plain end of file.
            s.ReadErrno = errno ? errno : EIO;
            s.AtEnd = true;
            return false;
        }
        s.Len = size_t(got);
        return true;
    }
}

// The next byte without taking it, or -1 at the end. The cast keeps byte 0xFF at 255, apart from
// the -1. After a result of 0 or more the byte is in the buffer, so callers may step over it with
// Pos++.
inline int Peek(SavedSource& s) {
    if (s.Pos == s.Len && !Refill(s)) return -1;
    return static_cast<unsigned char>(s.Buffer[s.Pos]);
}
inline int Get(SavedSource& s) {
    int c = Peek(s);
    if (c >= 0) s.Pos++;
    return c;
}
inline uint64_t Offset(const SavedSource& s) { return s.BufferStart + s.Pos; }

inline int SkipSpace(SavedSource& s) {
    for (;;) {
        int c = Peek(s);
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c;
        s.Pos++;
    }
}

// Keeps only the first cause, so a caller further out cannot replace the precise one. The result
// is false either way, which lets a reader fail and return in one statement.
bool Fail(SavedReader& r, uint64_t at, std::string cause) {
    if (r.Error.empty()) {
        r.ErrorAt = at;
        r.Error = std::move(cause);
    }
    return false;
}

// Where the bytes ran out: a read error or the end of the file.
bool FailAtEnd(SavedReader& r) {
    if (r.Src.ReadErrno) return Fail(r, Offset(r.Src), std::string("cannot be read: ") + std::strerror(r.Src.ReadErrno));
    return Fail(r, Offset(r.Src), "the file ends early (truncated)");
}

bool FailUnexpected(SavedReader& r, int c, const char* wanted) {
    if (c < 0) return FailAtEnd(r);
    char shown[16];
    if (c > 32 && c < 127) std::snprintf(shown, sizeof shown, "'%c'", c);
    else std::snprintf(shown, sizeof shown, "byte 0x%02X", unsigned(c));
    return Fail(r, Offset(r.Src), std::string("not JSON as expected: ") + shown + " where " + wanted + " should be");
}

bool Expect(SavedReader& r, char want, const char* wanted) {
    int c = SkipSpace(r.Src);
    if (c != want) return FailUnexpected(r, c, wanted);
    r.Src.Pos++;
    return true;
}

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes exactly four digits, most significant first: 00e9 gives 0xE9. Get has already stepped past
// a bad digit, hence the offset less one.
bool ReadHex4(SavedReader& r, uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; i++) {
        int c = Get(r.Src);
        if (c < 0) return FailAtEnd(r);
        int h = HexValue(c);
        if (h < 0) return Fail(r, Offset(r.Src) - 1, "a bad \\u escape in a string");
        v = v * 16 + uint32_t(h);
    }
    return true;
}

// Lead byte, then six bits in each following byte: U+00E9 gives 0xC0|3 and 0x80|0x29, that is C3
// A9. A null out is a string being skipped.
void AppendUtf8(std::string* out, uint32_t cp) {
    if (!out) return;
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

// A string after its opening quote, into `out` (null: skipped). Bytes of
// 0x80 and up are taken as they are: ncdu writes names raw.
bool ReadString(SavedReader& r, std::string* out) {
    SavedSource& s = r.Src;
    if (out) out->clear();
    for (;;) {
        if (s.Pos == s.Len && !Refill(s)) return FailAtEnd(r);
        // Taken anew each round, because Refill puts other bytes in the buffer and may move it.
        const char* p = s.Buffer.data() + s.Pos;
        const char* end = s.Buffer.data() + s.Len;
        const char* q = p;
        while (q < end && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20) q++;
        if (out) out->append(p, size_t(q - p));
        s.Pos += size_t(q - p);
        if (q == end) continue;
        int c = Get(s);
        if (c == '"') return true;
        if (c != '\\') return Fail(r, Offset(s) - 1, "a control byte inside a string");
        int e = Get(s);
        if (e < 0) return FailAtEnd(r);
        switch (e) {
            case '"': case '\\': case '/':
                if (out) out->push_back(char(e));
                break;
            case 'b': if (out) out->push_back('\b'); break;
            case 'f': if (out) out->push_back('\f'); break;
            case 'n': if (out) out->push_back('\n'); break;
            case 'r': if (out) out->push_back('\r'); break;
            case 't': if (out) out->push_back('\t'); break;
            case 'u': {
                uint64_t at = Offset(s) - 2;
                uint32_t cp;
                if (!ReadHex4(r, cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail(r, at, "a lone surrogate \\u escape in a string");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low;
                    if (Get(s) != '\\' || Get(s) != 'u') return Fail(r, at, "a lone surrogate \\u escape in a string");
                    if (!ReadHex4(r, low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Fail(r, at, "a lone surrogate \\u escape in a string");
                    // Two halves of ten bits each: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
                    // = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                return Fail(r, Offset(s) - 2, "a bad escape in a string");
        }
    }
}

// Sign and magnitude apart: -5 is Negative with Value 5. With Fraction set, Value holds just the
// digits before the point or exponent, so 1.5e3 leaves 1; with Overflow set, Value is not the
// number and must not be used as such.
struct Number {
    bool Negative = false;
    bool Overflow = false;  // past 2^64-1
    bool Fraction = false;  // a fraction or an exponent
    uint64_t Value = 0;
};

// White space must already be skipped. Going out of range is no failure here: the flags are left
// for the caller to judge.
bool ReadNumber(SavedReader& r, Number& n) {
    SavedSource& s = r.Src;
    n = Number{};
    if (Peek(s) == '-') {
        n.Negative = true;
        s.Pos++;
    }
    int c = Peek(s);
    if (c < '0' || c > '9') return FailUnexpected(r, c, "a number");
    // The digits straight from the buffer, a chunk's end read on from the
    // next one.
    size_t digits = 0;
    for (;;) {
        const char* p = s.Buffer.data() + s.Pos;
        const char* end = s.Buffer.data() + s.Len;
        const char* q = p;
        for (; q < end && unsigned(*q - '0') <= 9; q++, digits++) {
            // A digit that would pass 2^64-1 is dropped and flagged: after 1844674407370955161 a 5
            // still fits, while a 6 is beyond.
            uint64_t d = uint64_t(*q - '0');
            // Any 19 digits fit in 64 bits: only further ones are checked.
            if (digits >= 19 && n.Value > (UINT64_MAX - d) / 10) n.Overflow = true;
            else n.Value = n.Value * 10 + d;
        }
        s.Pos += size_t(q - p);
        if (q < end) break;
        // The digits reached the chunk's end: Peek loads the next chunk, and a digit there goes on
        // with the same value and count.
        c = Peek(s);
        if (c < '0' || c > '9') break;
    }
    c = Peek(s);
    // The rest is read past without checking its form or using it; even 1e3 is marked as not
    // whole.
    if (c == '.' || c == 'e' || c == 'E') {
        n.Fraction = true;
        while ((c = Peek(s)) == '.' || c == 'e' || c == 'E' || c == '+' || c == '-' || (c >= '0' && c <= '9')) s.Pos++;
    }
    return true;
}

// A size or count: a whole number from 0 to 2^63-1 (what the host's sizes
// can be; past it the sums and the DOS services' signed sizes go wrong).
bool ReadCount(SavedReader& r, const std::string& key, uint64_t limit, uint64_t& v) {
    uint64_t at = Offset(r.Src);
    Number n;
    if (!ReadNumber(r, n)) return false;
    if (n.Fraction) return Fail(r, at, "\"" + key + "\" is not a whole number");
    if (n.Negative && n.Value != 0) return Fail(r, at, "\"" + key + "\" is negative");
    if (n.Overflow || n.Value > limit) {
        return Fail(r, at, "\"" + key + "\" is beyond " + (limit == SizeMax ? "2^63-1" : "its range"));
    }
    v = n.Value;
    return true;
}

bool ReadBool(SavedReader& r, const std::string& key, bool& v) {
    SavedSource& s = r.Src;
    uint64_t at = Offset(s);
    // Compared a byte at a time through Peek, as a chunk may end inside the word. A file that ends
    // within it is reported as truncated.
    const char* word = Peek(s) == 't' ? "true" : Peek(s) == 'f' ? "false" : nullptr;
    if (word) {
        size_t i = 0;
        while (word[i] && Peek(s) == word[i]) {
            s.Pos++;
            i++;
        }
        if (!word[i]) {
            v = word[0] == 't';
            return true;
        }
        if (Peek(s) < 0) return FailAtEnd(r);
    }
    return Fail(r, at, "\"" + key + "\" is not true or false");
}

// Any value, read past: strings, numbers, words, arrays and objects of any
// depth, with the brackets kept on the heap.
bool SkipValue(SavedReader& r) {
    SavedSource& s = r.Src;
    // One vector serves all skips of a reader, so its storage is reused. It holds the open
    // brackets, innermost last: for {"a":[1]} it grows to { and then {[, shrinks to { at the ] and
    // is empty at the }, which ends the value.
    r.Skip.clear();
    for (;;) {
        int c = SkipSpace(s);
        if (c < 0) return FailAtEnd(r);
        if (c == '"') {
            s.Pos++;
            if (!ReadString(r, nullptr)) return false;
        } else if (c == '{' || c == '[') {
            s.Pos++;
            r.Skip.push_back(char(c));
            continue;
        } else if (c == '}' || c == ']') {
            if (r.Skip.empty() || r.Skip.back() != (c == '}' ? '{' : '[')) return FailUnexpected(r, c, "a value");
            s.Pos++;
            r.Skip.pop_back();
        } else if (c == ',' || c == ':') {
            // Inside brackets separators are passed wherever they stand: pairing is checked, not
            // the order of keys, values and commas. Outside them a separator means that the value
            // itself is absent.
            if (r.Skip.empty()) return FailUnexpected(r, c, "a value");
            s.Pos++;
            continue;
        } else if ((c >= '0' && c <= '9') || c == '-' || (c >= 'a' && c <= 'z')) {
            while ((c = Peek(s)) >= 0 && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' ||
                                           c == '.' || c == 'E')) {
                s.Pos++;
            }
        } else {
            return FailUnexpected(r, c, "a value");
        }
        if (r.Skip.empty()) return true;
    }
}

enum class Field { Other, Name, Asize, Dsize, Dev, Ino, Nlink, Mode, Mtime, Hlnkc, ReadError, NotReg, Excluded };

// A field's name to what it is: by length first, then one fixed-length
// compare (inlined), as every entry has several and a chain of string
// compares was the load's largest cost.
Field FieldOf(const std::string& key) {
    // Compares n bytes without looking at the key's length, so a word may be tested only under the
    // case of its own length.
    auto is = [&key](const char* word, size_t n) { return std::memcmp(key.data(), word, n) == 0; };
    switch (key.size()) {
        case 3:
            if (is("dev", 3)) return Field::Dev;
            if (is("ino", 3)) return Field::Ino;
            break;
        case 4:
            if (is("name", 4)) return Field::Name;
            if (is("mode", 4)) return Field::Mode;
            break;
        case 5:
            if (is("asize", 5)) return Field::Asize;
            if (is("dsize", 5)) return Field::Dsize;
            if (is("nlink", 5)) return Field::Nlink;
            if (is("mtime", 5)) return Field::Mtime;
            if (is("hlnkc", 5)) return Field::Hlnkc;
            break;
        case 6:
            if (is("notreg", 6)) return Field::NotReg;
            break;
        case 8:
            if (is("excluded", 8)) return Field::Excluded;
            break;
        case 10:
            if (is("read_error", 10)) return Field::ReadError;
            break;
        default:
            break;
    }
    return Field::Other;
}

// An info object from its "{" on.
bool ReadInfo(SavedReader& r) {
    SavedSource& s = r.Src;
    SavedEntry& e = r.Entry;
    // The name's storage is carried over the reset, which can spare an allocation per entry;
    // everything else goes back to unknown, so nothing of the entry before shows through.
    std::string name = std::move(e.Name);
    e = SavedEntry{};
    e.Name = std::move(name);
    e.Name.clear();
    // The callers have skipped white space already, so this is the offset of the brace, not of a
    // blank before it.
    e.Start = Offset(s);
    if (!Expect(r, '{', "an info object")) return false;
    bool named = false;
    std::string key;
    if (SkipSpace(s) == '}') {
        s.Pos++;
    } else {
        for (;;) {
            if (!Expect(r, '"', "a field name")) return false;
            if (!ReadString(r, &key)) return false;
            if (!Expect(r, ':', "\":\"")) return false;
            SkipSpace(s);
            uint64_t at = Offset(s);
            bool ok = true;
            uint64_t v = 0;
            const Field field = FieldOf(key);
            if (field == Field::Name) {
                if (Peek(s) != '"') return Fail(r, at, "\"name\" is not a string");
                s.Pos++;
                ok = ReadString(r, &e.Name);
                named = true;
            } else if (field == Field::Asize) {
                // One assignment sets both: a failed count leaves the field unknown and ends the
                // object. When a field is repeated, the later value replaces the earlier one.
                ok = e.HasAsize = ReadCount(r, key, SizeMax, e.Asize);
            } else if (field == Field::Dsize) {
                ok = e.HasDsize = ReadCount(r, key, SizeMax, e.Dsize);
            } else if (field == Field::Dev) {
                ok = e.HasDev = ReadCount(r, key, UINT64_MAX, e.Dev);
            } else if (field == Field::Ino) {
                ok = e.HasIno = ReadCount(r, key, UINT64_MAX, e.Ino);
            } else if (field == Field::Nlink) {
                ok = e.HasNlink = ReadCount(r, key, UINT64_MAX, e.Nlink);
            } else if (field == Field::Mode) {
                ok = e.HasMode = ReadCount(r, key, UINT32_MAX, v);
                e.Mode = uint32_t(v);
            } else if (field == Field::Mtime) {
                Number n;
                ok = ReadNumber(r, n);
                // The magnitude is held to 2^63-1 so that it fits an int64_t with either sign.
                // Digits after the point are dropped, not rounded: -1.5 becomes -1.
                if (ok && (n.Overflow || n.Value > SizeMax)) ok = Fail(r, at, "\"mtime\" is beyond its range");
                // A writer may give fractions of seconds: the seconds count.
                e.HasMtime = ok;
                e.Mtime = n.Negative ? -int64_t(n.Value) : int64_t(n.Value);
            } else if (field == Field::Hlnkc) {
                ok = ReadBool(r, key, e.Hlnkc);
            } else if (field == Field::ReadError) {
                ok = ReadBool(r, key, e.ReadError);
            } else if (field == Field::NotReg) {
                ok = ReadBool(r, key, e.NotReg);
            } else if (field == Field::Excluded) {
                std::string why;
                if (Peek(s) == '"') {
                    s.Pos++;
                    ok = ReadString(r, &why);
                } else {
                    ok = SkipValue(r);
                }
                e.Excluded = true;
                // ncdu 1.18 writes "othfs" for a mount point.
                e.OtherFs = why == "otherfs" || why == "othfs";
            } else {
                ok = SkipValue(r);
            }
            if (!ok) return false;
            int c = SkipSpace(s);
            if (c == '}') {
                s.Pos++;
                break;
            }
            if (c != ',') return FailUnexpected(r, c, "\",\" or \"}\"");
            s.Pos++;
        }
    }
    e.End = Offset(s);
    // Only known once the whole object is read, so the error points back to its brace. A name that
    // is present but empty passes.
    if (!named) return Fail(r, e.Start, "an entry without a name");
    return true;
}

// Takes the outer bracket, both version numbers, the metadata, the root's bracket and the root's
// info object, so a success leaves the reader inside the root directory, just past its first item.
bool ReadHeader(SavedReader& r) {
    SavedSource& s = r.Src;
    int c = SkipSpace(s);
    if (c < 0) {
        if (s.ReadErrno) return FailAtEnd(r);
        return Fail(r, 0, "the file is empty");
    }
    if (c != '[') {
        bool json = c == '{' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
        return Fail(r, Offset(s), json ? "not a saved scan: the file is no JSON array" : "not JSON");
    }
    s.Pos++;
    c = SkipSpace(s);
    if (c < 0) return FailAtEnd(r);
    if (!(c >= '0' && c <= '9')) return Fail(r, Offset(s), "not a saved scan: no version number first");
    uint64_t at = Offset(s);
    Number major;
    if (!ReadNumber(r, major)) return false;
    if (major.Fraction || major.Overflow || major.Value != 1) {
        return Fail(r, at, "major version " + (major.Overflow || major.Fraction ? std::string("beyond 1") : std::to_string(major.Value)) +
                               " (only version 1 is read)");
    }
    if (!Expect(r, ',', "\",\"")) return false;
    SkipSpace(s);
    Number minor;
    if (!ReadNumber(r, minor)) return false;
    r.Minor = minor.Value;
    if (!Expect(r, ',', "\",\"")) return false;
    if (SkipSpace(s) != '{') {
        if (Peek(s) < 0) return FailAtEnd(r);
        return Fail(r, Offset(s), "not a saved scan: no metadata object");
    }
    if (!SkipValue(r)) return false;
    if (!Expect(r, ',', "\",\"")) return false;
    c = SkipSpace(s);
    if (c < 0) return FailAtEnd(r);
    if (c != '[') return Fail(r, Offset(s), "not a saved scan: the tree is no directory");
    s.Pos++;
    if (SkipSpace(s) != '{') {
        if (Peek(s) < 0) return FailAtEnd(r);
        return Fail(r, Offset(s), "not a saved scan: a directory without its info object");
    }
    return ReadInfo(r);
}

// The reading stops at an error: the cause is in r.Error (the bool is what
// the call that put it there gave).
SavedEvent Failed(SavedReader& r, bool = false) {
    // Makes the error final: NextSavedEvent sees this stage first and gives Error again without
    // reading on.
    r.Stage = 3;
    return SavedEvent::Error;
}

// Gives the info objects of the range one by one. Commas are skipped freely, so a range may begin
// or end with one, and running out of bytes between objects is the normal end. A directory's
// bracket is not expected here and fails in ReadInfo.
SavedEvent NextInRun(SavedReader& r) {
    SavedSource& s = r.Src;
    for (;;) {
        int c = SkipSpace(s);
        if (c < 0) {
            if (s.ReadErrno) return Failed(r, FailAtEnd(r));
            return SavedEvent::End;
        }
        if (c == ',') {
            s.Pos++;
            continue;
        }
        if (!ReadInfo(r)) return Failed(r);
        return SavedEvent::File;
    }
}

}  // namespace

// Starts afresh, dropping the state and buffer of an earlier use. Reading goes on from the
// descriptor's current position, which counts as offset 0, and neither descriptor is closed here.
void BeginSavedFile(SavedReader& r, int fd, int spoolFd) {
    r = SavedReader{};
    r.Src.Fd = fd;
    r.Src.SpoolFd = spoolFd;
}

void BeginSavedRun(SavedReader& r, int fd, uint64_t begin, uint64_t end) {
    r = SavedReader{};
    r.RunMode = true;
    r.Src.Fd = fd;
    r.Src.Positional = true;
    // With Len still 0 the first Refill keeps this value and reads there: for a range from 1000 to
    // 1500 it asks for 500 bytes at 1000. Offsets thus stay those of the whole file, and pread
    // leaves the descriptor's own position alone.
    r.Src.BufferStart = begin;
    r.Src.Limit = end;
}

uint64_t SavedOffset(const SavedReader& r) { return Offset(r.Src); }

// Each call reads just far enough for one event. For
// [1,2,{},[{"name":"/a"},[{"name":"b"}],{"name":"c"}]] the calls give BeginDir, BeginDir, EndDir,
// File, EndDir, End, with Depth 1, 2, 1, 1, 0, 0. Stage moves from 0 to 1 with the root's info, to
// 2 at the root's closing bracket and to 3 at the end or an error.
SavedEvent NextSavedEvent(SavedReader& r) {
    SavedSource& s = r.Src;
    if (r.Stage == 3) return r.Error.empty() ? SavedEvent::End : SavedEvent::Error;
    if (r.RunMode) return NextInRun(r);
    if (r.Stage == 0) {
        if (!ReadHeader(r)) return Failed(r);
        r.Stage = 1;
        // ReadHeader has already taken the root's bracket and info object, so the root counts as
        // open and a comma or closing bracket comes next.
        r.Depth = 1;
        r.AfterItem = true;
        return SavedEvent::BeginDir;
    }
    if (r.Stage == 1) {
        int c = SkipSpace(s);
        if (r.AfterItem) {
            if (c == ']') {
                s.Pos++;
                // The root's own EndDir is still given here; what follows the tree is checked on
                // the next call.
                if (--r.Depth == 0) r.Stage = 2;
                return SavedEvent::EndDir;
            }
            if (c != ',') return Failed(r, FailUnexpected(r, c, "\",\" or \"]\""));
            s.Pos++;
            c = SkipSpace(s);
        }
        if (c == '[') {
            s.Pos++;
            if (SkipSpace(s) != '{') {
                if (Peek(s) < 0) return Failed(r, FailAtEnd(r));
                return Failed(r, Fail(r, Offset(s), "a directory without its info object"));
            }
            if (!ReadInfo(r)) return Failed(r);
            r.Depth++;
            r.AfterItem = true;
            return SavedEvent::BeginDir;
        }
        if (c == '{') {
            if (!ReadInfo(r)) return Failed(r);
            r.AfterItem = true;
            return SavedEvent::File;
        }
        return Failed(r, FailUnexpected(r, c, "an entry"));
    }
    // Past the tree: what else the outer array holds is no entry of it.
    for (;;) {
        int c = SkipSpace(s);
        if (c == ']') {
            s.Pos++;
            break;
        }
        if (c != ',') return Failed(r, FailUnexpected(r, c, "\"]\" closing the file"));
        s.Pos++;
        if (!SkipValue(r)) return Failed(r);
    }
    // White space alone may follow the closing bracket. Both the end and a failed read give -1, so
    // ReadErrno decides between End and Error.
    int c = SkipSpace(s);
    if (c >= 0) return Failed(r, Fail(r, Offset(s), "more after the end of the saved scan"));
    if (s.ReadErrno) return Failed(r, FailAtEnd(r));
    r.Stage = 3;
    return SavedEvent::End;
}
