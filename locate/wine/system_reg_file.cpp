#include "locate/wine/system_reg_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace systemreg {

namespace {

const char kFirstLine[] = "WINE REGISTRY Version 2";

// A value the lookup can use fits in kTextBufferSize bytes; its longest line, every UTF-16
// unit escaped, stays far below this. A longer line is kept cut, with a mark that no decoder
// takes, so that its value reads as damaged rather than as its first part.
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr char kCutMark = '\0';

} // namespace

bool refill(RegFile* reg) {
    if (reg->failed)
        return false;
    const ssize_t got = read(reg->fd, reg->buffer.data(), reg->buffer.size());
    if (got < 0) {
        reg->failed = true;
        return false;
    }
    reg->begin = 0;
    reg->end = static_cast<size_t>(got);
    reg->consumed += got;
    if (reg->consumed > kMaxSystemRegBytes) {
        reg->failed = true;
        return false;
    }
    return got > 0;
}

void closeRegFile(RegFile* reg) {
    if (reg->fd >= 0)
        close(reg->fd);
    reg->fd = -1;
    reg->begin = reg->end = 0;
    reg->consumed = 0;
    reg->failed = false;
    reg->spill.clear();
}

bool readLine(RegFile* reg, std::string_view* line, bool skipBlank) {
    std::string& spill = reg->spill;
    spill.clear();
    bool spilled = false;
    bool cut = false;
    for (;;) {
        if (reg->begin == reg->end && !refill(reg))
            break;
        if (skipBlank && !spilled) {
            const char* at = reg->buffer.data() + reg->begin;
            const char* end = reg->buffer.data() + reg->end;
            while (at < end && (*at == '\n' || (*at == '\r' && at + 1 < end && at[1] == '\n')))
                at += *at == '\n' ? 1 : 2;
            reg->begin = static_cast<size_t>(at - reg->buffer.data());
            if (reg->begin == reg->end)
                continue;
        }
        const char* start = reg->buffer.data() + reg->begin;
        const size_t available = reg->end - reg->begin;
        const char* newline = static_cast<const char*>(memchr(start, '\n', available));
        const size_t length = newline != nullptr ? static_cast<size_t>(newline - start) : available;
        reg->begin += length + (newline != nullptr ? 1 : 0);
        if (newline != nullptr && !spilled && length <= kMaxLineBytes) {
            *line = std::string_view(start, length);
            if (!line->empty() && line->back() == '\r')
                line->remove_suffix(1);
            return true;
        }
        spilled = true;
        const size_t room = kMaxLineBytes - spill.size();
        spill.append(start, length < room ? length : room);
        cut = cut || length > room;
        if (newline != nullptr)
            break;
    }
    if (!spilled || reg->failed)
        return false;
    if (!spill.empty() && spill.back() == '\r' && !cut)
        spill.pop_back();
    if (cut)
        spill.push_back(kCutMark);
    *line = spill;
    return true;
}

SystemRegState openSystemReg(const char* path, RegFile* reg) {
    closeRegFile(reg);
    // Non-blocking, so that a named pipe in the file's place cannot hang the open.
    reg->fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reg->fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? SystemRegState::Missing
                                                   : SystemRegState::Unreadable;
    struct stat info;
    if (fstat(reg->fd, &info) != 0)
        return SystemRegState::Unreadable;
    if (!S_ISREG(info.st_mode))
        return SystemRegState::NotAFile;
    if (info.st_size > kMaxSystemRegBytes)
        return SystemRegState::TooLarge;
    // Read from start to end, once: the kernel may read further ahead.
    posix_fadvise(reg->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::string_view first;
    if (!readLine(reg, &first))
        return reg->failed ? (reg->consumed > kMaxSystemRegBytes ? SystemRegState::TooLarge
                                                                 : SystemRegState::Unreadable)
                           : SystemRegState::NotARegistry;
    if (first.compare(0, strlen(kFirstLine), kFirstLine) != 0)
        return SystemRegState::NotARegistry;
    return SystemRegState::Readable;
}

} // namespace systemreg
