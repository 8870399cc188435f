#include "locate/wine/registry_wine.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

std::string systemRegPath;
SystemRegState currentState = SystemRegState::Missing;

// The one key open at a time (the lookup closes each before it opens the next): the lines of
// its section, continuation lines included.
std::vector<std::string> openKeyLines;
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

struct ScopedRegFile {
    RegFile file;
    ~ScopedRegFile() {
        if (file.fd >= 0)
            close(file.fd);
    }
};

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
// end of the file or on error. Most lines are handed out where they lie in the buffer.
bool readLine(RegFile* reg, std::string_view* line) {
    std::string& spill = reg->spill;
    spill.clear();
    bool spilled = false;
    bool cut = false;
    for (;;) {
        if (reg->begin == reg->end && !refill(reg))
            break;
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

// Opens path and reads its first line. Readable leaves it open at the second line.
SystemRegState openSystemReg(const char* path, RegFile* reg) {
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

// Appends the UTF-16 units of one UTF-8 sequence starting at text[*pos]; false when the bytes
// there are no well-formed sequence.
bool takeUtf8(std::string_view text, size_t* pos, std::u16string* units) {
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
    const uint8_t lead = byte(*pos);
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
        return false;
    }
    if (*pos + extra >= text.size())
        return false;
    for (int i = 1; i <= extra; ++i) {
        if ((byte(*pos + i) & 0xC0) != 0x80)
            return false;
        point = (point << 6) | (byte(*pos + i) & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (point < least[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return false;
    if (point >= 0x10000) {
        point -= 0x10000;
        units->push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
        units->push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
        units->push_back(static_cast<char16_t>(point));
    }
    *pos += extra + 1;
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

uint32_t foldAscii(uint32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Registry names ignore case; ours are ASCII, so ASCII folding decides.
bool sameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

bool startsWithName(const std::u16string& text, const std::u16string& prefix) {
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
bool parseHex(const std::vector<std::string>& lines, size_t line, size_t pos,
              std::vector<uint8_t>* bytes) {
    const std::string* text = &lines[line];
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
bool parseData(const std::vector<std::string>& lines, size_t line, size_t pos, uint32_t* type,
               std::vector<uint8_t>* bytes) {
    const std::string& text = lines[line];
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

bool openKey(const char* keyPath, RegistryKey* key) {
    if (keyIsOpen)
        return false;
    ScopedRegFile scoped;
    RegFile& reg = scoped.file;
    const SystemRegState opened = openSystemReg(systemRegPath.c_str(), &reg);
    if (opened != SystemRegState::Readable) {
        currentState = opened;
        return false;
    }

    // The key a 32-bit program opens in a 64-bit prefix, and in a 32-bit one.
    std::u16string plainPath;
    std::u16string softwareKey;
    std::u16string wow64Root;
    std::u16string wow64Path;
    if (!toUnits(keyPath, &plainPath) || !toUnits(kSoftwareKey, &softwareKey) ||
        !toUnits(std::string(kSoftwareKey) + kWow64Node, &wow64Root))
        return false;
    if (startsWithName(plainPath, softwareKey))
        wow64Path = wow64Root + plainPath.substr(softwareKey.size());

    std::vector<std::string> plainLines;
    std::vector<std::string> wow64Lines;
    bool plainFound = false;
    bool wow64Found = false;
    bool archKnown = false;
    bool win64 = false;
    bool sawWow64Node = false;
    std::vector<std::string>* section = nullptr;
    std::string_view line;
    std::u16string name;
    while (readLine(&reg, &line)) {
        if (!line.empty() && line[0] == '[') {
            section = nullptr;
            if (!sectionName(line, &name))
                continue;
            sawWow64Node = sawWow64Node || startsWithName(name, wow64Root);
            if (sameName(name, plainPath)) {
                section = &plainLines;
                plainFound = true;
            } else if (!wow64Path.empty() && sameName(name, wow64Path)) {
                section = &wow64Lines;
                wow64Found = true;
            }
            continue;
        }
        if (section == nullptr && line.compare(0, strlen(kArchLine), kArchLine) == 0) {
            archKnown = true;
            win64 = line.substr(strlen(kArchLine)) == "win64";
            continue;
        }
        if (section != nullptr)
            section->emplace_back(line);
    }
    if (reg.failed) {
        currentState = reg.consumed > kMaxSystemRegBytes ? SystemRegState::TooLarge
                                                         : SystemRegState::Unreadable;
        return false;
    }
    // Files from before Wine recorded the architecture: a 64-bit prefix has the 32-bit view's
    // node.
    if (!archKnown)
        win64 = sawWow64Node;
    const bool found = win64 && !wow64Path.empty() ? wow64Found : plainFound;
    if (!found)
        return false;
    openKeyLines = win64 && !wow64Path.empty() ? std::move(wow64Lines) : std::move(plainLines);
    keyIsOpen = true;
    *key = &openKeyLines;
    return true;
}

bool queryValue(RegistryKey key, const char* valueName, uint8_t* data, uint32_t* size) {
    const auto& lines = *static_cast<const std::vector<std::string>*>(key);
    std::u16string wanted;
    if (!toUnits(valueName, &wanted))
        return false;
    bool found = false;
    bool damaged = false;
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    // A value given twice keeps the last that reads, as Wine does when it loads the file.
    for (size_t line = 0; line < lines.size(); ++line) {
        const std::string& text = lines[line];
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
    keyIsOpen = false;
}

} // namespace

SystemRegState useSystemReg(const char* path) {
    systemRegPath = path;
    ScopedRegFile scoped;
    currentState = openSystemReg(path, &scoped.file);
    return currentState;
}

SystemRegState systemRegState() {
    return currentState;
}

const RegistryAccess wineRegistry = {openKey, queryValue, closeKey};
