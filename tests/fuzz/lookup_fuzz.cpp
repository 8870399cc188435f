// The registry lookup fed arbitrary value bytes and sizes, checked against a plain reader: the
// directory ends at the first NUL or at the end of the data, and "QV6.exe" is appended when it
// fits in the 4096-byte buffer with its terminator. The buffer is exactly 4096 bytes on the
// heap, so that a write past it is caught.
//
// Off Windows, a first byte with bit 2 set makes the rest a Wine system.reg instead (after
// Wine's first line and a 64-bit prefix's arch line when bit 3 is set too, so that short runs
// get past them), read by the Linux finder's reader twice: telling section headers apart by
// their raw bytes, and decoding every one. Both must give the same answer and the same state.
#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "locate/candidates.h"
#include "locate/registry.h"
#ifndef _WIN32
#include "locate/wine/registry_wine.h"
#endif
#include "ui/installer_view.h"

namespace {

struct FuzzedValue {
    bool keyExists = false;
    bool valueExists = false;
    std::vector<uint8_t> data;
    int openKeys = 0;
};

FuzzedValue value;

bool openKey(const char*, RegistryKey* key) {
    if (!value.keyExists)
        return false;
    ++value.openKeys;
    *key = &value;
    return true;
}

// As the registry does: a value larger than the buffer is not delivered at all.
bool queryValue(RegistryKey, const char*, uint8_t* data, uint32_t* size) {
    if (!value.valueExists || value.data.size() > *size)
        return false;
    if (!value.data.empty())
        memcpy(data, value.data.data(), value.data.size());
    *size = static_cast<uint32_t>(value.data.size());
    return true;
}

void closeKey(RegistryKey) {
    --value.openKeys;
}

const RegistryAccess fuzzedRegistry = {openKey, queryValue, closeKey};

#ifndef _WIN32
struct WineAnswer {
    bool found;
    std::string path;
    SystemRegState state;
    bool operator==(const WineAnswer& other) const {
        return found == other.found && path == other.path && state == other.state;
    }
};

WineAnswer lookUpInWineRegistry(const char* systemReg, bool rawHeaderFilter) {
    useRawHeaderFilter(rawHeaderFilter);
    useRegistry(&wineRegistry);
    WineAnswer answer;
    answer.state = useSystemReg(systemReg);
    char* path = static_cast<char*>(malloc(kTextBufferSize));
    memset(path, 0, kTextBufferSize);
    answer.found = lookupInstallPath("DE6ZE", "QV6.exe", path);
    if (strnlen(path, kTextBufferSize) == kTextBufferSize)
        abort();
    answer.path = path;
    answer.state = systemRegState();
    free(path);
    return answer;
}

void fuzzSystemReg(const uint8_t* data, size_t size, bool withHead) {
    static const char kHead[] = "WINE REGISTRY Version 2\n#arch=win64\n";
    const size_t headSize = withHead ? strlen(kHead) : 0;
    // The file lives in memory; the reader opens it by name as it opens any system.reg.
    static int fd = memfd_create("system.reg", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, kHead, headSize, 0) != static_cast<ssize_t>(headSize) ||
        pwrite(fd, data, size, headSize) != static_cast<ssize_t>(size))
        abort();
    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    const WineAnswer filtered = lookUpInWineRegistry(name, true);
    const WineAnswer decoded = lookUpInWineRegistry(name, false);
    useRawHeaderFilter(true);
    if (!(filtered == decoded))
        abort();
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
#ifndef _WIN32
    if ((data[0] & 4) != 0) {
        fuzzSystemReg(data + 1, size - 1, (data[0] & 8) != 0);
        return 0;
    }
#endif
    value = FuzzedValue();
    value.keyExists = (data[0] & 1) != 0;
    value.valueExists = (data[0] & 2) != 0;
    value.data.assign(data + 1, data + size);
    useRegistry(&fuzzedRegistry);

    char* path = static_cast<char*>(malloc(kTextBufferSize));
    memset(path, 0, kTextBufferSize);
    const bool found = lookupInstallPath("DE6ZE", "QV6.exe", path);

    const std::string fileName = "QV6.exe";
    bool expectedFound = value.keyExists && value.valueExists && value.data.size() <= 4096;
    std::string expectedPath;
    if (expectedFound) {
        const auto nul = std::find(value.data.begin(), value.data.end(), 0);
        expectedPath.assign(value.data.begin(), nul);
        expectedFound = expectedPath.size() + fileName.size() <= kTextBufferSize - 1;
        expectedPath += fileName;
    }
    if (found != expectedFound || (found && strnlen(path, kTextBufferSize) == kTextBufferSize) ||
        (found && path != expectedPath) || value.openKeys != 0)
        abort();
    free(path);
    return 0;
}
