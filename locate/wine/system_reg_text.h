// Wine's escaped text in system.reg, and registry names compared as Windows compares them.
// Names and strings escape what is not printable ASCII (\\, \", \xNNNN for a UTF-16 unit, \n
// and the like, octal \NNN); the rest is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace systemreg {

// Inline: the text decoder and the value parser call them for each byte they read.
inline bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline int hexValue(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Decodes Wine's escaped text from text[*pos] up to the unescaped endChar, leaving *pos past
// it. False when endChar never comes, or on a raw control or malformed UTF-8 byte.
bool decodeText(std::string_view text, size_t* pos, char endChar, std::u16string* units);

// As Windows converts to UTF-8: a surrogate without its partner becomes U+FFFD.
std::string toUtf8(const std::u16string& units);

// UTF-8 text (the names the lookup asks for) as UTF-16 units; false when malformed.
bool toUnits(std::string_view text, std::u16string* units);

// Registry names ignore case, folded as file names are.
bool sameName(std::u16string_view a, std::u16string_view b);
bool startsWithName(std::u16string_view text, std::u16string_view prefix);

} // namespace systemreg
