/*
 * Turns the data part of a system.reg value line into a registry type and the bytes the registry
 * stores. parseData tries the string forms first, then dword, then hex and hex(N). The hex forms
 * go to parseHex, which follows lines ending in a backslash. asAnsiQueryWouldDeliver then turns
 * stored bytes into the text an ANSI query returns.
 */
#include "locate/wine/system_reg_values.h"

#include <cstring>

#include "locate/wine/system_reg_text.h"

namespace systemreg {

namespace {

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;

// Parses hex bytes "xx,xx,..." from lines[line] at pos, following continuation lines.
bool parseHex(const std::vector<std::string_view>& lines, size_t line, size_t pos,
              std::vector<uint8_t>* bytes) {
    // Bytes are appended, never cleared, and a list with no digits at all still succeeds with
    // nothing added.
    const std::string_view* text = &lines[line];
    for (;;) {
        while (pos < text->size() && isHexDigit((*text)[pos])) {
            int value = hexValue((*text)[pos++]);
            // One or two digits make a byte, so "1,ab" gives 0x01 and 0xAB; a third digit in a row
            // fails.
            if (pos < text->size() && isHexDigit((*text)[pos]))
                value = value * 16 + hexValue((*text)[pos++]);
            if (pos < text->size() && isHexDigit((*text)[pos]))
                return false;
            bytes->push_back(static_cast<uint8_t>(value));
            while (pos < text->size() && ((*text)[pos] == ' ' || (*text)[pos] == '\t'))
                ++pos;
            if (pos < text->size() && (*text)[pos] == ',')
                ++pos;
            while (pos < text->size() && ((*text)[pos] == ' ' || (*text)[pos] == '\t'))
                ++pos;
        }
        if (pos == text->size())
            return true;
        // Only a backslash that is the very last character continues the list, and only when
        // another line follows; any other leftover byte fails.
        if ((*text)[pos] != '\\' || pos + 1 != text->size() || ++line == lines.size())
            return false;
        text = &lines[line];
        pos = 0;
        while (pos < text->size() && ((*text)[pos] == ' ' || (*text)[pos] == '\t'))
            ++pos;
    }
}

} // namespace

bool parseData(const std::vector<std::string_view>& lines, size_t line, size_t pos, uint32_t* type,
               std::vector<uint8_t>* bytes) {
    const std::string_view text = lines[line];
    struct StringForm {
        const char* prefix;
        uint32_t type;
    };
    // The bare quote is tried first; each prefix is matched at pos exactly, so "str:\"" is never
    // taken for the bare form.
    static const StringForm stringForms[] = {{"\"", kRegSz},
                                             {"str:\"", kRegSz},
                                             {"str(2):\"", kRegExpandSz},
                                             {"str(7):\"", kRegMultiSz}};
    for (const StringForm& form : stringForms) {
        if (text.compare(pos, strlen(form.prefix), form.prefix) != 0)
            continue;
        pos += strlen(form.prefix);
        std::u16string units;
        if (!decodeText(text, &pos, '"', &units))
            return false;
        // The terminating NUL unit is stored with the text, and each unit is written low byte
        // first: "A" becomes 41 00 00 00.
        units.push_back(u'\0');
        for (char16_t unit : units) {
            bytes->push_back(static_cast<uint8_t>(unit & 0xFF));
            bytes->push_back(static_cast<uint8_t>(unit >> 8));
        }
        *type = form.type;
        return true;
    }
    if (text.compare(pos, 6, "dword:") == 0) {
        pos += 6;
        uint32_t value = 0;
        int digits = 0;
        // At most eight hex digits are read, so a ninth digit is left at pos and the check below
        // fails; "dword:0000000a" stores 0a 00 00 00.
        while (pos < text.size() && isHexDigit(text[pos]) && digits < 8) {
            value = value * 16 + hexValue(text[pos++]);
            ++digits;
        }
        if (digits == 0 || (pos < text.size() && text[pos] != ' ' && text[pos] != '\t'))
            return false;
        for (int shift = 0; shift < 32; shift += 8)
            bytes->push_back(static_cast<uint8_t>(value >> shift));
        *type = kRegDword;
        return true;
    }
    if (text.compare(pos, 4, "hex:") == 0) {
        *type = kRegBinary;
        return parseHex(lines, line, pos + 4, bytes);
    }
    if (text.compare(pos, 4, "hex(") == 0) {
        pos += 4;
        uint32_t value = 0;
        int digits = 0;
        while (pos < text.size() && isHexDigit(text[pos]) && digits < 8) {
            value = value * 16 + hexValue(text[pos++]);
            ++digits;
        }
        // The number in "hex(N):" is taken as the type as written, so "hex(7):" gives kRegMultiSz,
        // with its bytes read as for hex:.
        if (digits == 0 || text.compare(pos, 2, "):") != 0)
            return false;
        *type = value;
        return parseHex(lines, line, pos + 2, bytes);
    }
    return false;
}

std::string asAnsiQueryWouldDeliver(uint32_t type, const std::vector<uint8_t>& bytes) {
    if (type != kRegSz && type != kRegExpandSz && type != kRegMultiSz)
        return std::string(bytes.begin(), bytes.end());
    std::u16string units;
    // Units are rebuilt from little-endian pairs; stopping at i + 1 drops an odd last byte.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return toUtf8(units);
}

} // namespace systemreg
