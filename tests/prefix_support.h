// Wine prefixes made by the tests, laid out as Wine lays them out.
#pragma once

#include <string>
#include <vector>

void writeText(const std::string& path, const std::string& text);

// A system.reg as Wine writes it, recording installDir (written as Wine escapes it) in the key
// a 32-bit program reads; nothing recorded when installDir is empty.
std::string systemRegRecording(const std::string& installDir, bool win64 = false);

// A Steam libraryfolders.vdf as Steam writes it, listing libraries in their order.
std::string libraryFoldersVdf(const std::vector<std::string>& libraries);

// drive_c, dosdevices/c: and z:, and a system.reg recording installDir. Made again, the prefix
// only gets the new system.reg.
void makePrefix(const std::string& prefix, const std::string& installDir = "");
