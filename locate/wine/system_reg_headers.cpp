#include "locate/wine/system_reg_headers.h"

#include <cstdint>
#include <cstring>

#include "locate/wine/system_reg_text.h"

namespace systemreg {

namespace {

// Whether spelled[0, end) stops between the two bytes of a doubled backslash: backslashes come
// in pairs there, so an odd run of them before end is cut.
bool cutsAPair(const std::string& spelled, size_t end) {
    size_t run = 0;
    while (run < end && spelled[end - 1 - run] == '\\')
        ++run;
    return run % 2 == 1;
}

} // namespace

bool sectionName(std::string_view line, std::u16string* name) {
    size_t pos = 1;
    name->clear();
    return decodeText(line, &pos, ']', name);
}

bool headerSpelling(std::string_view name, Spelling* spelled) {
    spelled->bytes.clear();
    spelled->foldBits.clear();
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (c == '\\')
            spelled->bytes.append("\\\\");
        else if (c >= 0x20 && c < 0x7F && c != '[' && c != ']' && c != '"')
            spelled->bytes.push_back(letter ? static_cast<char>(c | 0x20) : c);
        else
            return false;
        spelled->foldBits.append(c == '\\' ? 2 : 1, letter ? 0x20 : 0);
    }
    return true;
}

Spelling commonStart(const std::vector<const Spelling*>& spellings) {
    Spelling common = *spellings[0];
    for (const Spelling* other : spellings) {
        size_t length = 0;
        while (length < common.bytes.size() && length < other->bytes.size() &&
               common.bytes[length] == other->bytes[length])
            ++length;
        if (cutsAPair(common.bytes, length))
            --length;
        common.bytes.resize(length);
        common.foldBits.resize(length);
    }
    return common;
}

HeaderVerdict compareHeader(std::string_view line, const Spelling& spelling, bool startOnly,
                            size_t from) {
    const std::string& spelled = spelling.bytes;
    size_t i = from;
    size_t at = 1 + from;
    // Eight bytes at a time while they agree; the loop below settles the rest byte by byte.
    while (i + 8 <= spelled.size() && at + 8 <= line.size()) {
        uint64_t raw;
        uint64_t bits;
        uint64_t wanted;
        memcpy(&raw, line.data() + at, 8);
        memcpy(&bits, spelling.foldBits.data() + i, 8);
        memcpy(&wanted, spelled.data() + i, 8);
        if ((raw | bits) != wanted)
            break;
        i += 8;
        at += 8;
    }
    if (i > from && cutsAPair(spelled, i)) {
        --i;
        --at;
    }
    for (; i < spelled.size(); ++i, ++at) {
        if (at == line.size())
            return HeaderVerdict::Differs; // no "]": not a header the decoder takes
        const char c = line[at];
        if (c == '\\') {
            if (spelled[i] != '\\' || at + 1 == line.size() || line[at + 1] != '\\')
                return HeaderVerdict::Unsure;
            ++i;
            ++at;
            continue;
        }
        // No character outside ASCII folds into it, so a byte past ASCII differs too.
        const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
        if (folded != spelled[i])
            return HeaderVerdict::Differs;
    }
    if (startOnly || (at < line.size() && line[at] == ']'))
        return HeaderVerdict::Matches;
    return at < line.size() && line[at] == '\\' ? HeaderVerdict::Unsure : HeaderVerdict::Differs;
}

} // namespace systemreg
