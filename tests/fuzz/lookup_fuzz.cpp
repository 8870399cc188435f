// The registry lookup fed arbitrary value bytes and sizes, checked against a plain reader: the
// directory ends at the first NUL or at the end of the data, and "QV6.exe" is appended when it
// fits in the 4096-byte buffer with its terminator. The buffer is exactly 4096 bytes on the
// heap, so that a write past it is caught.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "locate/candidates.h"
#include "locate/registry.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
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
