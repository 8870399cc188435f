/*
 * Decodes the escaped text Wine writes in system.reg into UTF-16 units, converts between UTF-8 and
 * UTF-16, and compares registry names without regard to case. decodeText and toUnits both hand
 * bytes past ASCII to takeUtf8, which splits code points above the BMP into surrogate pairs.
 * toUtf8 joins such pairs again. A name read from the file and one asked for in UTF-8 thus end up
 * as comparable units for sameName.
 */
#include "locate/wine/system_reg_text.h"

#include <cstdint>
#include <cstring>

#include "locate/wine/wine_text.h"

namespace systemreg {

namespace {

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// Appends the UTF-16 units of the UTF-8 character at text[*pos]; false when the bytes there
// are no character.
bool takeUtf8(std::string_view text, size_t* pos, std::u16string* units) {
    uint32_t point = decodeUtf8(text.data(), text.size(), pos);
    if (point == kNotACharacter)
        return false;
    // Above the BMP the point becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
    // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (point >= 0x10000) {
        point -= 0x10000;
        units->push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
        units->push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
        units->push_back(static_cast<char16_t>(point));
    }
    return true;
}

} // namespace

bool decodeText(std::string_view text, size_t* pos, char endChar, std::u16string* units) {
    // Each letter maps to the control at the same index of kControls, so the two tables must stay
    // in step.
    static const char kControlLetters[] = "abefnrtv";
    static const char16_t kControls[] = {0x07, 0x08, 0x1B, 0x0C, 0x0A, 0x0D, 0x09, 0x0B};
    size_t at = *pos;
    while (at < text.size()) {
        const char c = text[at];
        // This is checked before escapes are taken, so an endChar after a backslash is part of the
        // text and does not end it.
        if (c == endChar) {
            *pos = at + 1;
            return true;
        }
        if (static_cast<uint8_t>(c) >= 0x80) {
            // takeUtf8 moves at past the whole character, which is why this branch continues
            // without stepping at.
            if (!takeUtf8(text, &at, units))
                return false;
            continue;
        }
        if (static_cast<uint8_t>(c) < 0x20 && c != '\t')
            return false;
        if (c != '\\') {
            units->push_back(static_cast<char16_t>(c));
            ++at;
            continue;
        }
        if (++at == text.size())
            return false;
        const char escaped = text[at];
        // For a NUL byte strchr would find the table's own terminator; the test of escaped keeps
        // that from indexing past the eight controls.
        if (const char* letter = strchr(kControlLetters, escaped); letter != nullptr && escaped) {
            units->push_back(kControls[letter - kControlLetters]);
            ++at;
        } else if (escaped == 'x' && at + 1 < text.size() && isHexDigit(text[at + 1])) {
            // Up to four hex digits make one UTF-16 unit.
            uint32_t unit = 0;
            // A "\x" with no hex digit after it falls through to the later branches, where the x
            // stands for itself; here "\x41" gives 0x41, and a fifth hex digit stays as text.
            ++at;
            for (int digits = 0; digits < 4 && at < text.size() && isHexDigit(text[at]); ++digits)
                unit = unit * 16 + hexValue(text[at++]);
            units->push_back(static_cast<char16_t>(unit));
        } else if (isOctalDigit(escaped)) {
            uint32_t unit = 0;
            // At most three octal digits are read, so "\101" gives 65, and the largest, "\777", is
            // 511, within one unit.
            for (int digits = 0; digits < 3 && at < text.size() && isOctalDigit(text[at]); ++digits)
                unit = unit * 8 + (text[at++] - '0');
            units->push_back(static_cast<char16_t>(unit));
        } else if (static_cast<uint8_t>(escaped) < 0x80 &&
                   (static_cast<uint8_t>(escaped) >= 0x20 || escaped == '\t')) {
            // \\, \", \[ and \], and any other character stand for themselves.
            units->push_back(static_cast<char16_t>(escaped));
            ++at;
        } else {
            return false;
        }
    }
    // The text ended before an unescaped endChar came.
    return false;
}

std::string toUtf8(const std::u16string& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t unit = units[i];
        // A high surrogate followed by a low one makes one code point: 0xD83D, 0xDE00 give 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00), &out);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(0xFFFD, &out);
        } else {
            appendUtf8(unit, &out);
        }
    }
    return out;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    // Each unit is folded on its own, so the halves of a surrogate pair compare only as
    // themselves.
    for (size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

bool startsWithName(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

bool toUnits(std::string_view text, std::u16string* units) {
    units->clear();
    for (size_t pos = 0; pos < text.size();) {
        if (static_cast<uint8_t>(text[pos]) < 0x80)
            units->push_back(static_cast<char16_t>(text[pos++]));
        else if (!takeUtf8(text, &pos, units))
            return false;
    }
    return true;
}

} // namespace systemreg
