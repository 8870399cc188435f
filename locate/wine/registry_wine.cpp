#include "locate/wine/registry_wine.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "locate/wine/wine_text.h"

// Wine keeps HKEY_LOCAL_MACHINE in system.reg as text: "[Key\\Path] time" lines open a key,
// the lines below hold its values as "name"=data. Names and strings escape what is not
// printable ASCII (\\, \", \xNNNN for a UTF-16 unit, \n and the like, octal \NNN); hex data
// is wrapped over several lines, each but the last ending in a backslash.

namespace {

const char kFirstLine[] = "WINE REGISTRY Version 2";
const char kArchLine[] = "#arch=";
// A 32-bit program's HKLM\Software\X is HKLM\Software\Wow6432Node\X in a 64-bit prefix.
const char kSoftwareKey[] = "Software\\";
const char kWow64Node[] = "Wow6432Node\\";

// A value the lookup can use fits in kTextBufferSize bytes; its longest line, every UTF-16
// unit escaped, stays far below this. A longer line is kept cut, with a mark that no decoder
// takes, so that its value reads as damaged rather than as its first part.
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr char kCutMark = '\0';

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;

// A key's section holds a handful of values; what is kept of one stays within this, however
// many lines the file gives it, so that memory stays small whatever the file holds.
constexpr size_t kMaxSectionBytes = 256 * 1024;

std::string systemRegPath;
SystemRegState currentState = SystemRegState::Missing;
bool rawHeaderFilter = true;

// The one key open at a time (the lookup closes each before it opens the next): the value
// lines of its section and the lines that continue them.
std::string openKeyText;
std::vector<std::string_view> openKeyLines;
bool openKeyCut = false; // its values went past kMaxSectionBytes
bool keyIsOpen = false;

struct RegFile {
    int fd = -1;
    std::vector<char> buffer = std::vector<char>(256 * 1024);
    size_t begin = 0;
    size_t end = 0;
    long long consumed = 0;
    bool failed = false; // a read error, or the file grew past the limit while being read
    std::string spill;   // a line that spans two reads, or is cut
};

void closeRegFile(RegFile* reg) {
    if (reg->fd >= 0)
        close(reg->fd);
    reg->fd = -1;
    reg->begin = reg->end = 0;
    reg->consumed = 0;
    reg->failed = false;
    reg->spill.clear();
}

// The file of the last useSystemReg, left open past its first line when it is readable, so
// that the lookup which follows reads on from there: each file is read once.
RegFile currentFile;
bool currentFileFresh = false;

bool refill(RegFile* reg) {
    if (reg->failed)
        return false;
    const ssize_t got = read(reg->fd, reg->buffer.data(), reg->buffer.size());
    if (got < 0) {
        reg->failed = true;
        return false;
    }
    reg->begin = 0;
    reg->end = static_cast<size_t>(got);
    reg->consumed += got;
    if (reg->consumed > kMaxSystemRegBytes) {
        reg->failed = true;
        return false;
    }
    return got > 0;
}

// The next line without its line end (\n or \r\n), valid until the next call; false at the
// end of the file or on error. Most lines are handed out where they lie in the buffer. With
// skipBlank, blank lines are passed over byte by byte rather than handed out one by one.
bool readLine(RegFile* reg, std::string_view* line, bool skipBlank = false) {
    std::string& spill = reg->spill;
    spill.clear();
    bool spilled = false;
    bool cut = false;
    for (;;) {
        if (reg->begin == reg->end && !refill(reg))
            break;
        if (skipBlank && !spilled) {
            const char* at = reg->buffer.data() + reg->begin;
            const char* end = reg->buffer.data() + reg->end;
            while (at < end && (*at == '\n' || (*at == '\r' && at + 1 < end && at[1] == '\n')))
                at += *at == '\n' ? 1 : 2;
            reg->begin = static_cast<size_t>(at - reg->buffer.data());
            if (reg->begin == reg->end)
                continue;
        }
        const char* start = reg->buffer.data() + reg->begin;
        const size_t available = reg->end - reg->begin;
        const char* newline = static_cast<const char*>(memchr(start, '\n', available));
        const size_t length = newline != nullptr ? static_cast<size_t>(newline - start) : available;
        reg->begin += length + (newline != nullptr ? 1 : 0);
        if (newline != nullptr && !spilled && length <= kMaxLineBytes) {
            *line = std::string_view(start, length);
            if (!line->empty() && line->back() == '\r')
                line->remove_suffix(1);
            return true;
        }
        spilled = true;
        const size_t room = kMaxLineBytes - spill.size();
        spill.append(start, length < room ? length : room);
        cut = cut || length > room;
        if (newline != nullptr)
            break;
    }
    if (!spilled || reg->failed)
        return false;
    if (!spill.empty() && spill.back() == '\r' && !cut)
        spill.pop_back();
    if (cut)
        spill.push_back(kCutMark);
    *line = spill;
    return true;
}

// Passes over whole lines up to the next one that starts with '[', a section header, looking
// for that byte alone; false at the end of the file. Starts, and leaves the file, at the start
// of a line.
bool skipToHeader(RegFile* reg) {
    bool startsALine = true; // the byte at reg->begin
    for (;;) {
        if (reg->begin == reg->end && !refill(reg))
            return false;
        const char* base = reg->buffer.data();
        const size_t start = reg->begin;
        for (size_t at = start; at < reg->end;) {
            const void* found = memchr(base + at, '[', reg->end - at);
            if (found == nullptr)
                break;
            const size_t pos = static_cast<size_t>(static_cast<const char*>(found) - base);
            if (pos == start ? startsALine : base[pos - 1] == '\n') {
                reg->begin = pos;
                return true;
            }
            at = pos + 1;
        }
        startsALine = base[reg->end - 1] == '\n';
        reg->begin = reg->end;
    }
}

// Opens path and reads its first line. Readable leaves it open at the second line.
SystemRegState openSystemReg(const char* path, RegFile* reg) {
    closeRegFile(reg);
    // Non-blocking, so that a named pipe in the file's place cannot hang the open.
    reg->fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reg->fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? SystemRegState::Missing
                                                   : SystemRegState::Unreadable;
    struct stat info;
    if (fstat(reg->fd, &info) != 0)
        return SystemRegState::Unreadable;
    if (!S_ISREG(info.st_mode))
        return SystemRegState::NotAFile;
    if (info.st_size > kMaxSystemRegBytes)
        return SystemRegState::TooLarge;
    // Read from start to end, once: the kernel may read further ahead.
    posix_fadvise(reg->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::string_view first;
    if (!readLine(reg, &first))
        return reg->failed ? (reg->consumed > kMaxSystemRegBytes ? SystemRegState::TooLarge
                                                                 : SystemRegState::Unreadable)
                           : SystemRegState::NotARegistry;
    if (first.compare(0, strlen(kFirstLine), kFirstLine) != 0)
        return SystemRegState::NotARegistry;
    return SystemRegState::Readable;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// Appends the UTF-16 units of the UTF-8 character at text[*pos]; false when the bytes there
// are no character.
bool takeUtf8(std::string_view text, size_t* pos, std::u16string* units) {
    uint32_t point = decodeUtf8(text.data(), text.size(), pos);
    if (point == kNotACharacter)
        return false;
    if (point >= 0x10000) {
        point -= 0x10000;
        units->push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
        units->push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
        units->push_back(static_cast<char16_t>(point));
    }
    return true;
}

// Decodes Wine's escaped text from text[*pos] up to the unescaped endChar, leaving *pos past
// it. False when endChar never comes, or on a raw control or malformed UTF-8 byte.
bool decodeText(std::string_view text, size_t* pos, char endChar, std::u16string* units) {
    static const char kControlLetters[] = "abefnrtv";
    static const char16_t kControls[] = {0x07, 0x08, 0x1B, 0x0C, 0x0A, 0x0D, 0x09, 0x0B};
    size_t at = *pos;
    while (at < text.size()) {
        const char c = text[at];
        if (c == endChar) {
            *pos = at + 1;
            return true;
        }
        if (static_cast<uint8_t>(c) >= 0x80) {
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
        if (const char* letter = strchr(kControlLetters, escaped); letter != nullptr && escaped) {
            units->push_back(kControls[letter - kControlLetters]);
            ++at;
        } else if (escaped == 'x' && at + 1 < text.size() && isHexDigit(text[at + 1])) {
            // Up to four hex digits make one UTF-16 unit.
            uint32_t unit = 0;
            ++at;
            for (int digits = 0; digits < 4 && at < text.size() && isHexDigit(text[at]); ++digits)
                unit = unit * 16 + hexValue(text[at++]);
            units->push_back(static_cast<char16_t>(unit));
        } else if (isOctalDigit(escaped)) {
            uint32_t unit = 0;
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
    return false;
}

// As Windows converts to UTF-8: a surrogate without its partner becomes U+FFFD.
std::string toUtf8(const std::u16string& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t unit = units[i];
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

// Registry names ignore case, folded as file names are.
bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

bool startsWithName(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

// UTF-8 text (the names the lookup asks for) as UTF-16 units; false when malformed.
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

// Parses hex bytes "xx,xx,..." from lines[*line] at pos, following continuation lines.
bool parseHex(const std::vector<std::string_view>& lines, size_t line, size_t pos,
              std::vector<uint8_t>* bytes) {
    const std::string_view* text = &lines[line];
    for (;;) {
        while (pos < text->size() && isHexDigit((*text)[pos])) {
            int value = hexValue((*text)[pos++]);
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
        if ((*text)[pos] != '\\' || pos + 1 != text->size() || ++line == lines.size())
            return false;
        text = &lines[line];
        pos = 0;
        while (pos < text->size() && ((*text)[pos] == ' ' || (*text)[pos] == '\t'))
            ++pos;
    }
}

// Reads the data of the value whose line is lines[line], from pos just past the "=": its type
// and its bytes as the registry holds them (strings as UTF-16LE with their terminating NUL).
bool parseData(const std::vector<std::string_view>& lines, size_t line, size_t pos, uint32_t* type,
               std::vector<uint8_t>* bytes) {
    const std::string_view text = lines[line];
    struct StringForm {
        const char* prefix;
        uint32_t type;
    };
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
        if (digits == 0 || text.compare(pos, 2, "):") != 0)
            return false;
        *type = value;
        return parseHex(lines, line, pos + 2, bytes);
    }
    return false;
}

// What RegQueryValueExA delivers to a program whose code page is UTF-8: the string types
// converted from UTF-16 (an odd last byte dropped), everything else as it is stored.
std::string asAnsiQueryWouldDeliver(uint32_t type, const std::vector<uint8_t>& bytes) {
    if (type != kRegSz && type != kRegExpandSz && type != kRegMultiSz)
        return std::string(bytes.begin(), bytes.end());
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return toUtf8(units);
}

// The key name of a section header "[Name] time", decoded; false for a malformed header.
bool sectionName(std::string_view line, std::u16string* name) {
    size_t pos = 1;
    name->clear();
    return decodeText(line, &pos, ']', name);
}

// A key name as Wine writes it in a section header, folded to lower case: its backslashes
// doubled. foldBits holds 0x20 for each letter, the bit that folds an upper-case byte onto it.
struct Spelling {
    std::string bytes; // empty when headers must be decoded to compare
    std::string foldBits;
};

// False when the name holds anything Wine might write otherwise.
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

// Whether spelled[0, end) stops between the two bytes of a doubled backslash: backslashes come
// in pairs there, so an odd run of them before end is cut.
bool cutsAPair(const std::string& spelled, size_t end) {
    size_t run = 0;
    while (run < end && spelled[end - 1 - run] == '\\')
        ++run;
    return run % 2 == 1;
}

// The spelling that all of these begin with, so that a header is compared with it once.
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

enum class HeaderVerdict { Differs, Matches, Unsure };

// Compares the raw bytes of a section header with a name's spelling, all of it or only its
// start, from byte from of the spelling on (the bytes before it being known to agree), without
// decoding them. The first byte that differs settles it, unless it begins an escape, which could
// spell the same character another way.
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

struct WantedName {
    std::u16string units;
    Spelling spelled;
};

bool wantName(const std::string& name, WantedName* wanted) {
    if (!toUnits(name, &wanted->units))
        return false;
    if (!rawHeaderFilter || !headerSpelling(name, &wanted->spelled))
        wanted->spelled = Spelling();
    return true;
}

bool mayBe(std::string_view line, const WantedName& wanted, bool startOnly, size_t from) {
    return wanted.spelled.bytes.empty() ||
           compareHeader(line, wanted.spelled, startOnly, from) != HeaderVerdict::Differs;
}

struct Section {
    std::string text; // lines, each ending in '\n'
    bool found = false;
    bool cut = false;
};

bool openKey(const char* keyPath, RegistryKey* key) {
    if (keyIsOpen)
        return false;
    RegFile& reg = currentFile;
    if (!currentFileFresh) {
        const SystemRegState opened = openSystemReg(systemRegPath.c_str(), &reg);
        if (opened != SystemRegState::Readable) {
            closeRegFile(&reg);
            currentState = opened;
            return false;
        }
    }
    currentFileFresh = false;

    // The key a 32-bit program opens in a 64-bit prefix, and in a 32-bit one.
    WantedName plain;
    WantedName wow64;
    WantedName wow64Root;
    const std::string software = kSoftwareKey;
    if (!wantName(keyPath, &plain) || !wantName(software + kWow64Node, &wow64Root)) {
        closeRegFile(&reg);
        return false;
    }
    WantedName softwareName;
    const bool underSoftware =
        wantName(software, &softwareName) && startsWithName(plain.units, softwareName.units);
    if (underSoftware &&
        !wantName(software + kWow64Node + std::string(keyPath).substr(software.size()), &wow64)) {
        closeRegFile(&reg);
        return false;
    }

    // The start that the names compared with every header share ("software\\" mostly).
    Spelling common;
    if (!plain.spelled.bytes.empty() && !wow64Root.spelled.bytes.empty() &&
        (!underSoftware || !wow64.spelled.bytes.empty())) {
        std::vector<const Spelling*> spellings = {&plain.spelled, &wow64Root.spelled};
        if (underSoftware)
            spellings.push_back(&wow64.spelled);
        common = commonStart(spellings);
    }

    Section plainSection;
    Section wow64Section;
    bool archKnown = false;
    bool win64 = false;
    bool sawWow64Node = false;
    Section* section = nullptr;
    bool continued = false; // the last line kept ends in a backslash: the next goes on with it
    std::string_view line;
    std::u16string name;
    for (;;) {
        // Outside the wanted keys only the headers matter, and the arch line before them: once
        // that is known, the lines between headers are passed over unread.
        if (section == nullptr && archKnown && !skipToHeader(&reg))
            break;
        // A blank line means nothing unless it continues a value.
        if (!readLine(&reg, &line, !continued))
            break;
        if (!line.empty() && line[0] == '[') {
            section = nullptr;
            // Most headers are told apart from the wanted keys by their first bytes: only the
            // few that may be one of them are decoded.
            size_t from = 0;
            if (!common.bytes.empty()) {
                const HeaderVerdict start = compareHeader(line, common, true, 0);
                if (start == HeaderVerdict::Differs)
                    continue;
                if (start == HeaderVerdict::Matches)
                    from = common.bytes.size();
            }
            const bool mayBePlain = mayBe(line, plain, false, from);
            const bool mayBeWow64 = underSoftware && mayBe(line, wow64, false, from);
            const bool mayBeRoot =
                !archKnown && !sawWow64Node && mayBe(line, wow64Root, true, from);
            if (!mayBePlain && !mayBeWow64 && !mayBeRoot)
                continue;
            if (!sectionName(line, &name))
                continue;
            sawWow64Node = sawWow64Node || startsWithName(name, wow64Root.units);
            if (sameName(name, plain.units))
                section = &plainSection;
            else if (underSoftware && sameName(name, wow64.units))
                section = &wow64Section;
            if (section != nullptr)
                section->found = true;
            continued = false;
            continue;
        }
        if (section == nullptr) {
            if (!line.empty() && line[0] == '#' &&
                line.compare(0, strlen(kArchLine), kArchLine) == 0) {
                archKnown = true;
                win64 = line.substr(strlen(kArchLine)) == "win64";
            }
            continue;
        }
        // Only values and the lines that continue them are kept: the lookup reads nothing else.
        const bool keep = continued || (!line.empty() && (line[0] == '"' || line[0] == '@'));
        continued = keep && !line.empty() && line.back() == '\\';
        if (!keep || section->cut)
            continue;
        if (section->text.size() + line.size() + 1 > kMaxSectionBytes) {
            section->cut = true;
            continue;
        }
        section->text.append(line);
        section->text.push_back('\n');
    }
    const bool failed = reg.failed;
    const bool tooLarge = reg.consumed > kMaxSystemRegBytes;
    closeRegFile(&reg);
    if (failed) {
        currentState = tooLarge ? SystemRegState::TooLarge : SystemRegState::Unreadable;
        return false;
    }
    // Files from before Wine recorded the architecture: a 64-bit prefix has the 32-bit view's
    // node.
    if (!archKnown)
        win64 = sawWow64Node;
    Section& chosen = win64 && underSoftware ? wow64Section : plainSection;
    if (!chosen.found)
        return false;
    openKeyText = std::move(chosen.text);
    openKeyCut = chosen.cut;
    openKeyLines.clear();
    for (size_t at = 0; at < openKeyText.size();) {
        const size_t end = openKeyText.find('\n', at);
        openKeyLines.emplace_back(openKeyText.data() + at, end - at);
        at = end + 1;
    }
    keyIsOpen = true;
    *key = &openKeyLines;
    return true;
}

bool queryValue(RegistryKey key, const char* valueName, uint8_t* data, uint32_t* size) {
    const auto& lines = *static_cast<const std::vector<std::string_view>*>(key);
    if (openKeyCut) {
        // Whatever was cut off might have been the value, or given it again.
        currentState = SystemRegState::DamagedValue;
        return false;
    }
    std::u16string wanted;
    if (!toUnits(valueName, &wanted))
        return false;
    bool found = false;
    bool damaged = false;
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    // A value given twice keeps the last that reads, as Wine does when it loads the file.
    for (size_t line = 0; line < lines.size(); ++line) {
        const std::string_view text = lines[line];
        if (text.empty() || (text[0] != '"' && text[0] != '@'))
            continue;
        size_t pos = 1;
        std::u16string name;
        if (text[0] == '"' && !decodeText(text, &pos, '"', &name))
            continue;
        if (!sameName(name, wanted))
            continue;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        if (pos == text.size() || text[pos] != '=') {
            damaged = true;
            continue;
        }
        ++pos;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        uint32_t thisType = 0;
        std::vector<uint8_t> thisBytes;
        if (parseData(lines, line, pos, &thisType, &thisBytes)) {
            found = true;
            type = thisType;
            bytes = std::move(thisBytes);
        } else {
            damaged = true;
        }
    }
    if (!found) {
        if (damaged)
            currentState = SystemRegState::DamagedValue;
        return false;
    }
    const std::string delivered = asAnsiQueryWouldDeliver(type, bytes);
    if (delivered.size() > *size)
        return false;
    memcpy(data, delivered.data(), delivered.size());
    *size = static_cast<uint32_t>(delivered.size());
    return true;
}

void closeKey(RegistryKey) {
    openKeyLines.clear();
    openKeyText.clear();
    openKeyCut = false;
    keyIsOpen = false;
}

} // namespace

SystemRegState useSystemReg(const char* path) {
    systemRegPath = path;
    currentState = openSystemReg(path, &currentFile);
    currentFileFresh = currentState == SystemRegState::Readable;
    if (!currentFileFresh)
        closeRegFile(&currentFile);
    return currentState;
}

void useRawHeaderFilter(bool on) {
    rawHeaderFilter = on;
}

void prefetchSystemReg(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxSystemRegBytes)
        posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    close(fd);
}

SystemRegState systemRegState() {
    return currentState;
}

const RegistryAccess wineRegistry = {openKey, queryValue, closeKey};
