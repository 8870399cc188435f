// Section headers of system.reg, "[Key\\Path] time": their key names decoded, and the filter
// that tells most of them apart from the wanted keys by their raw bytes, so that only the few
// that may be one of them are decoded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace systemreg {

// The key name of a section header "[Name] time", decoded; false for a malformed header.
bool sectionName(std::string_view line, std::u16string* name);

// A key name as Wine writes it in a section header, folded to lower case: its backslashes
// doubled. foldBits holds 0x20 for each letter, the bit that folds an upper-case byte onto it.
struct Spelling {
    std::string bytes; // empty when headers must be decoded to compare
    std::string foldBits;
};

// False when the name holds anything Wine might write otherwise.
bool headerSpelling(std::string_view name, Spelling* spelled);

// The spelling that all of these begin with, so that a header is compared with it once.
Spelling commonStart(const std::vector<const Spelling*>& spellings);

enum class HeaderVerdict { Differs, Matches, Unsure };

// Compares the raw bytes of a section header with a name's spelling, all of it or only its
// start, from byte from of the spelling on (the bytes before it being known to agree), without
// decoding them. The first byte that differs settles it, unless it begins an escape, which could
// spell the same character another way.
HeaderVerdict compareHeader(std::string_view line, const Spelling& spelling, bool startOnly,
                            size_t from);

} // namespace systemreg
