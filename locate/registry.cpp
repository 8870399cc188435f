/*
 * Routes lookups through a swappable table; until useRegistry installs one, stubs report every key
 * missing.
 */
#include "locate/registry.h"

namespace {

bool openNoKey(const char*, RegistryKey*) {
    return false;
}
bool queryNoValue(RegistryKey, const char*, uint8_t*, uint32_t*) {
    return false;
}
void closeNoKey(RegistryKey) {}

const RegistryAccess noRegistry = {openNoKey, queryNoValue, closeNoKey};
const RegistryAccess* currentRegistry = &noRegistry;

} // namespace

void useRegistry(const RegistryAccess* access) {
    // Null restores the stubs, so registry() always has a table.
    currentRegistry = access != nullptr ? access : &noRegistry;
}

const RegistryAccess& registry() {
    return *currentRegistry;
}
