// Reading a system.reg file: opening it, checking its first line, and handing out its lines
// from large reads. Knows nothing of keys or values; registry_wine.cpp reads them from here.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "locate/wine/registry_wine.h"

// The system.reg reader's own pieces, shared among its files: the namespace keeps names such
// as readLine from meeting another file's.
namespace systemreg {

struct RegFile {
    int fd = -1;
    std::vector<char> buffer = std::vector<char>(256 * 1024);
    size_t begin = 0;
    size_t end = 0;
    long long consumed = 0;
    bool failed = false; // a read error, or the file grew past the limit while being read
    std::string spill;   // a line that spans two reads, or is cut
};

void closeRegFile(RegFile* reg);

// Opens path and reads its first line. Readable leaves it open at the second line.
SystemRegState openSystemReg(const char* path, RegFile* reg);

// The next line without its line end (\n or \r\n), valid until the next call; false at the
// end of the file or on error. Most lines are handed out where they lie in the buffer. With
// skipBlank, blank lines are passed over byte by byte rather than handed out one by one.
// A line too long for any value the lookup can use is handed out cut, ending in a byte that
// the value decoders refuse, so that it reads as damaged rather than as its first part.
bool readLine(RegFile* reg, std::string_view* line, bool skipBlank = false);

// Reads the next block into the buffer; false at the end of the file or on error.
bool refill(RegFile* reg);

// Passes over whole lines up to the next one that starts with '[', a section header, looking
// for that byte alone; false at the end of the file. Starts, and leaves the file, at the start
// of a line. Inline: the lookup calls it once for each section header of the file, and as a
// call into another file it cost locate about a tenth of its time.
inline bool skipToHeader(RegFile* reg) {
    bool startsALine = true; // the byte at reg->begin
    for (;;) {
        if (reg->begin == reg->end && !refill(reg))
            return false;
        const char* base = reg->buffer.data();
        const size_t start = reg->begin;
        for (size_t at = start; at < reg->end;) {
            const void* found = memchr(base + at, '[', reg->end - at);
            if (found == nullptr)
                break;
            const size_t pos = static_cast<size_t>(static_cast<const char*>(found) - base);
            if (pos == start ? startsALine : base[pos - 1] == '\n') {
                reg->begin = pos;
                return true;
            }
            at = pos + 1;
        }
        startsALine = base[reg->end - 1] == '\n';
        reg->begin = reg->end;
    }
}

} // namespace systemreg
