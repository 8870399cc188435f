// The data of a value line in system.reg, "name"=data: a string in one of its forms, a dword,
// or hex bytes, these wrapped over several lines, each but the last ending in a backslash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace systemreg {

// Reads the data of the value whose line is lines[line], from pos just past the "=": its type
// and its bytes as the registry holds them (strings as UTF-16LE with their terminating NUL).
bool parseData(const std::vector<std::string_view>& lines, size_t line, size_t pos, uint32_t* type,
               std::vector<uint8_t>* bytes);

// What RegQueryValueExA delivers to a program whose code page is UTF-8: the string types
// converted from UTF-16 (an odd last byte dropped), everything else as it is stored.
std::string asAnsiQueryWouldDeliver(uint32_t type, const std::vector<uint8_t>& bytes);

} // namespace systemreg
