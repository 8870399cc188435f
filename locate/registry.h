// The three registry calls the lookup needs, behind a seam so that the lookup runs anywhere.
#pragma once

#include <cstdint>

using RegistryKey = void*;

struct RegistryAccess {
    // Opens an existing key under HKEY_LOCAL_MACHINE for reading values; false when absent.
    bool (*openKey)(const char* keyPath, RegistryKey* key);
    // Copies a value's data into data. *size holds the buffer's size on entry and the bytes
    // delivered on success; false when the value is absent or does not fit.
    bool (*queryValue)(RegistryKey key, const char* valueName, uint8_t* data, uint32_t* size);
    void (*closeKey)(RegistryKey key);
};

// Until a front end registers one, every key is missing: there is no registry to read.
void useRegistry(const RegistryAccess* access);
const RegistryAccess& registry();

#ifdef _WIN32
// The real registry; a 32-bit build reads the 32-bit view, where the game records itself.
extern const RegistryAccess windowsRegistry;
#endif
