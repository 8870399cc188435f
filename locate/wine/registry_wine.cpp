#include "locate/wine/registry_wine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "locate/wine/system_reg_file.h"
#include "locate/wine/system_reg_headers.h"
#include "locate/wine/system_reg_text.h"
#include "locate/wine/system_reg_values.h"

// Wine keeps HKEY_LOCAL_MACHINE in system.reg as text: "[Key\\Path] time" lines open a key,
// the lines below hold its values as "name"=data. This file holds the three registry calls over
// it and the state they keep between them; reading the file, telling its headers apart and
// decoding its text and its values' data are jobs of their own, in the system_reg_* files.

using namespace systemreg;

namespace {

const char kArchLine[] = "#arch=";
// A 32-bit program's HKLM\Software\X is HKLM\Software\Wow6432Node\X in a 64-bit prefix.
const char kSoftwareKey[] = "Software\\";
const char kWow64Node[] = "Wow6432Node\\";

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

// The file of the last useSystemReg, left open past its first line when it is readable, so
// that the lookup which follows reads on from there: each file is read once.
RegFile currentFile;
bool currentFileFresh = false;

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
