/*
 * Reads strict UTF-8 one character at a time, writes code points back as UTF-8, and maps capital
 * letters of a few scripts to their lower-case partners. Each function stands alone: decodeUtf8
 * walks a byte buffer through the caller's position, and foldCase works on the code points it
 * yields.
 */
#include "locate/wine/wine_text.h"

uint32_t decodeUtf8(const char* text, size_t size, size_t* pos) {
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
    const uint8_t lead = byte(*pos);
    if (lead < 0x80) {
        *pos += 1;
        return lead;
    }
    int extra = 0;
    uint32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        point = lead & 0x07;
    } else {
        *pos += 1;
        return kNotACharacter;
    }
    // The lead byte and its extra continuation bytes must all lie before size: with size 3, *pos 1
    // and lead 0xE2 (extra 2), 3 - 1 = 2 is not more than 2, so the sequence is cut short.
    if (size - *pos <= static_cast<size_t>(extra)) {
        *pos += 1;
        return kNotACharacter;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((byte(*pos + i) & 0xC0) != 0x80) {
            *pos += 1;
            return kNotACharacter;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        point = (point << 6) | (byte(*pos + i) & 0x3F);
    }
    // The shortest form only: "\xE0\x80\xB6" is no spelling of "6".
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    // least is indexed by extra, the smallest value each length may spell.
    if (point < least[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        *pos += 1;
        return kNotACharacter;
    }
    *pos += extra + 1;
    return point;
}

// Picks the byte count from the value, the reverse of decodeUtf8: 0xE9 becomes C3 A9.
void appendUtf8(uint32_t point, std::string* out) {
    if (point < 0x80) {
        out->push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (point >> 6)));
        out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (point >> 12)));
        out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (point >> 18)));
        out->push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

uint32_t foldCase(uint32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c < 0x80)
        return c;
    // Latin-1 capitals skip 0xD7, the multiplication sign, and Greek skips 0x3A2; each lies 0x20
    // below its lower case, as Σ 0x3A3 to σ 0x3C3.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    // Ѐ to Џ fold to 0x450–0x45F.
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c == 0x178)
        return 0xFF;
    if (c == 0x3C2) // final sigma
        return 0x3C3;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 0x3F;
    // Latin Extended-A pairs upper and lower case as even and odd, or odd and even, code points.
    const bool evenUpper =
        (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // Ā 0x100 folds to 0x101, and Ĺ 0x139 to 0x13A.
    if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1))
        return c + 1;
    return c;
}
