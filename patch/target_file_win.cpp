#include "patch/target_file.h"

#include <climits>
#include <io.h>
#include <sys/stat.h>

namespace {
bool isRegular(unsigned short mode) {
    return (mode & _S_IFMT) == _S_IFREG;
}
} // namespace

FILE* openTargetFile(const char* path, bool forUpdate) {
    // A folder or a device ("NUL", "COM1") is turned away before it is opened.
    struct _stat info;
    if (_stat(path, &info) != 0 || !isRegular(info.st_mode))
        return nullptr;
    FILE* stream = fopen(path, forUpdate ? "r+b" : "rb");
    if (stream == nullptr)
        return nullptr;
    // The handle itself must be a disk file too: the path may have changed since the check.
    if (_fstat(_fileno(stream), &info) != 0 || !isRegular(info.st_mode)) {
        fclose(stream);
        return nullptr;
    }
    setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

bool syncTargetFile(FILE* stream) {
    // _commit asks the system to write its buffers for the file to the disk.
    return fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
}

int64_t targetFileSize(FILE* stream) {
    return _filelengthi64(_fileno(stream));
}

bool truncateTargetFile(FILE* stream, int64_t size) {
    return size >= 0 && size <= LONG_MAX && fflush(stream) == 0 &&
           _chsize(_fileno(stream), static_cast<long>(size)) == 0;
}
