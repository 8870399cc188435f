/*
 * Backs the registry table with the Win32 ANSI calls, opening keys under HKEY_LOCAL_MACHINE with
 * query access only.
 */
#include "locate/registry.h"

#include <windows.h>

namespace {

bool openKey(const char* keyPath, RegistryKey* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    *key = opened;
    return true;
}

bool queryValue(RegistryKey key, const char* valueName, uint8_t* data, uint32_t* size) {
    // The DWORD carries the capacity in and the delivered count out; *size changes only on
    // success.
    DWORD delivered = *size;
    if (RegQueryValueExA(static_cast<HKEY>(key), valueName, nullptr, nullptr, data, &delivered) !=
        ERROR_SUCCESS)
        return false;
    *size = delivered;
    return true;
}

void closeKey(RegistryKey key) {
    RegCloseKey(static_cast<HKEY>(key));
}

} // namespace

const RegistryAccess windowsRegistry = {openKey, queryValue, closeKey};
