// The registry of a Wine prefix, read from its system.reg: HKEY_LOCAL_MACHINE as a 32-bit
// program in that prefix sees it. Read only; the file is never written.
#pragma once

#include "locate/registry.h"

// How the file named by the last useSystemReg fared.
enum class SystemRegState {
    Readable,
    Missing,      // no such file: the folder is no prefix
    Unreadable,   // it exists but cannot be opened or read
    NotAFile,     // a folder, a pipe or a device
    TooLarge,     // over kMaxSystemRegBytes: no prefix's registry is anywhere near that
    NotARegistry, // it lacks the first line Wine writes: garbage, or some other file
    DamagedValue, // readable, but a value the lookup asked for could not be decoded
};

constexpr long long kMaxSystemRegBytes = 64LL * 1024 * 1024;

// Makes path the system.reg that wineRegistry reads, and checks that it can be read as one.
// The first key opened reads on from that check; any later one reads the file afresh.
SystemRegState useSystemReg(const char* path);

// Asks the kernel to start reading the system.reg at path, the next to be used, while the
// current one is read: from a cold disk the two overlap. Reads nothing itself.
void prefetchSystemReg(const char* path);

// The state after the last useSystemReg and the lookups since: DamagedValue once a value that
// was asked for was present but could not be decoded.
SystemRegState systemRegState();

extern const RegistryAccess wineRegistry;

// Section headers are told apart from the wanted keys by their raw bytes where that settles
// it (on unless turned off). The fuzzer turns it off to compare the reader with itself.
void useRawHeaderFilter(bool on);
