#include "patch/target_file.h"

#include <windows.h>

#include <climits>
#include <fcntl.h>
#include <io.h>

namespace {

// A path of the path box (4095 characters) made absolute against a current folder, with room
// for the long form's prefix.
constexpr DWORD kWidePathChars = 8192;

// Paths arrive in the ANSI code page, as the window and the console hand them over, and are
// opened through the wide calls: only those take the \\?\ form, which reaches past 260
// characters. Short paths keep their usual form. Returns false for what is no file name: an
// empty path, text the code page cannot hold, or a name in the device space ("NUL", "COM1",
// "\\.\..." all come out of GetFullPathNameW as \\.\NAME), which is turned away before it is
// opened, because opening a device can do things of its own.
bool fileNameFor(const char* path, wchar_t* name) {
    wchar_t wide[kWidePathChars];
    if (path[0] == '\0' ||
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, kWidePathChars) == 0)
        return false;
    wchar_t full[kWidePathChars];
    const DWORD length = GetFullPathNameW(wide, kWidePathChars, full, nullptr);
    if (length == 0 || length >= kWidePathChars - 8)
        return false;
    if (wcsncmp(full, L"\\\\.\\", 4) == 0 || wcsncmp(full, L"\\\\?\\GLOBALROOT", 14) == 0)
        return false;
    // MAX_PATH less the room a folder's name must leave: below that every call takes the path.
    if (length < MAX_PATH - 12 || wcsncmp(full, L"\\\\?\\", 4) == 0) {
        wcscpy(name, full);
    } else if (wcsncmp(full, L"\\\\", 2) == 0) {
        wcscpy(name, L"\\\\?\\UNC\\");
        wcscat(name, full + 2);
    } else {
        wcscpy(name, L"\\\\?\\");
        wcscat(name, full);
    }
    return true;
}

} // namespace

FILE* openTargetFile(const char* path, bool forUpdate) {
    wchar_t name[kWidePathChars];
    if (!fileNameFor(path, name))
        return nullptr;
    // A folder is turned away before it is opened too.
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;
    // A writer shares the file with readers only: another copy of this tool that wants to write
    // meanwhile is refused at once, as is this one while another writes. Readers share it as the
    // standard library's streams do.
    const DWORD access = forUpdate ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD sharing = forUpdate ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE file =
        CreateFileW(name, access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    // The handle itself must be a disk file too: the path may have changed since the check.
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(file);
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file),
                                           (forUpdate ? _O_RDWR : _O_RDONLY) | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = _fdopen(descriptor, forUpdate ? "r+b" : "rb");
    if (stream == nullptr) {
        _close(descriptor);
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
