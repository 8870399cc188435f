#include "patch/target_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* openTargetFile(const char* path, bool forUpdate) {
    // Looked at before the open: opening a device can do things of its own, and opening a pipe
    // waits for a peer that may never come.
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    // Non-blocking all the same, in case the path names something else by the time it opens.
    const int flags = forUpdate ? O_RDWR : O_RDONLY;
    const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A writer takes the file from every other copy of this tool, without waiting: two copies
    // writing at once could leave the jump of one without the routine of the other. The lock
    // belongs to this open file and goes with it when the stream closes or the process dies.
    FILE* stream = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && fcntl(fd, F_SETFL, flags) == 0 &&
        (!forUpdate || flock(fd, LOCK_EX | LOCK_NB) == 0))
        stream = fdopen(fd, forUpdate ? "r+b" : "rb");
    if (stream == nullptr) {
        close(fd);
        return nullptr;
    }
    setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

bool syncTargetFile(FILE* stream) {
    return fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}

int64_t targetFileSize(FILE* stream) {
    struct stat info;
    return fstat(fileno(stream), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool truncateTargetFile(FILE* stream, int64_t size) {
    return fflush(stream) == 0 && ftruncate(fileno(stream), static_cast<off_t>(size)) == 0;
}
