/*
 * Finds Wine prefixes in the places listed in prefixPlaces, then walks them one finding at a time.
 * listPrefixes turns each place into candidate folders: directly, as children of a folder, from
 * launcher records, or through Steam libraries and their libraryfolders.vdf. addPrefix keeps each
 * folder that holds a system.reg once, in the order first reached. startPrefixWalk must come
 * before nextPrefixFinding, which opens each prefix's system.reg, reads its recorded targets row
 * by row, maps each to a Unix path and keeps its place in the PrefixWalk between calls.
 */
#include "locate/wine/wine_prefixes.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>

#include "locate/candidates.h"
#include "locate/registry.h"
#include "locate/wine/launcher_records.h"

// Order matters: a prefix reached from two places is kept where it comes first, so WINEPREFIX wins
// over the folders under home. Each entry gives its kind, a folder (an environment variable's name
// when the third field is true, else a path relative to home), and the keeper that
// describePrefixPlace shows.
const PrefixPlace prefixPlaces[] = {
    {PlaceKind::Prefix, "WINEPREFIX", true, nullptr},
    {PlaceKind::Prefix, ".wine", false, nullptr},
    {PlaceKind::SteamLibrary, ".steam/steam", false, "Proton"},
    {PlaceKind::SteamLibrary, ".local/share/Steam", false, "Proton"},
    {PlaceKind::SteamLibrary, ".var/app/com.valvesoftware.Steam/data/Steam", false,
     "Proton, Flatpak"},
    {PlaceKind::PrefixesIn, "Games", false, "Lutris"},
    {PlaceKind::PrefixesIn, ".local/share/bottles/bottles", false, "Bottles"},
    {PlaceKind::PrefixesIn, ".var/app/com.usebottles.bottles/data/bottles/bottles", false,
     "Bottles, Flatpak"},
    {PlaceKind::LutrisGames, ".local/share/lutris/games", false, "prefixes Lutris names"},
    {PlaceKind::LutrisGames, ".config/lutris/games", false, "prefixes older Lutris names"},
    {PlaceKind::LutrisGames, ".var/app/net.lutris.Lutris/data/lutris/games", false,
     "prefixes Lutris names, Flatpak"},
    {PlaceKind::HeroicGames, ".config/heroic/GamesConfig", false, "prefixes Heroic names"},
    {PlaceKind::HeroicGames, ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig",
     false, "prefixes Heroic names, Flatpak"},
    {PlaceKind::PrefixesIn, "Games/Heroic/Prefixes/default", false, "Heroic"},
    {PlaceKind::PrefixesIn, ".PlayOnLinux/wineprefix", false, "PlayOnLinux"},
    {PlaceKind::PrefixesIn, ".cxoffice", false, "CrossOver"},
};
const size_t prefixPlaceCount = std::size(prefixPlaces);

namespace {

const char kSystemReg[] = "/system.reg";
const char kCompatData[] = "/steamapps/compatdata";
const char kPrefixInCompatData[] = "/pfx";
const char kLibraryFolders[] = "/steamapps/libraryfolders.vdf";
// Steam's list of libraries is a few hundred bytes; anything near this is no such list.
constexpr long kMaxLibraryFoldersBytes = 1024 * 1024;

// The folders in folder, by name.
std::vector<std::string> subfolders(const std::string& folder) {
    // Every entry but "." and ".." is returned, whether a folder or not, as folder/name. The list
    // is sorted by name so the search order does not depend on readdir, and a folder that cannot
    // be opened gives none.
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return names;
    while (const dirent* item = readdir(listing)) {
        if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0)
            names.push_back(item->d_name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(folder + "/" + name);
    return paths;
}

struct PrefixList {
    std::vector<std::string>* prefixes;
    // Prefixes that stat can reach are told apart by device and inode, so two paths to one folder
    // count once; those stat cannot reach fall back to their text in seenUnresolved.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::set<std::string> seenUnresolved;
    // Steam libraries searched already: a list may name one library thousands of times.
    std::set<std::pair<dev_t, ino_t>> seenLibraries;
};

// A folder reached twice (~/.steam/steam is usually a link to ~/.local/share/Steam, and
// libraryfolders.vdf lists the main library too) is searched once, where it came first.
void addPrefix(const std::string& folder, PrefixList* list) {
    if (!isWinePrefix(folder.c_str()))
        return;
    struct stat info;
    // A folder without a system.reg was already dropped above; fresh is false when this folder's
    // identity, or its text when stat fails, was recorded before.
    const bool fresh = stat(folder.c_str(), &info) == 0
                           ? list->seen.insert({info.st_dev, info.st_ino}).second
                           : list->seenUnresolved.insert(folder).second;
    if (fresh)
        list->prefixes->push_back(folder);
}

void addSteamLibrary(const std::string& library, PrefixList* list) {
    struct stat info;
    // A library is searched once per device and inode; each entry of its steamapps/compatdata is
    // then tried as entry/pfx, Proton's layout.
    if (stat(library.c_str(), &info) != 0 ||
        !list->seenLibraries.insert({info.st_dev, info.st_ino}).second)
        return;
    for (const std::string& game : subfolders(library + kCompatData))
        addPrefix(game + kPrefixInCompatData, list);
}

bool endsWith(const std::string& text, const char* end) {
    const size_t length = strlen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// The prefixes that a launcher's records in folder name, file by file in name order.
void addRecordedPrefixes(const std::string& folder, LauncherRecord format,
                         const PrefixSearch& search, PrefixList* list) {
    // Lutris records end in .yml, Heroic ones in .json; other files in the folder are passed over.
    const char* extension = format == LauncherRecord::LutrisGame ? ".yml" : ".json";
    for (const std::string& record : subfolders(folder)) {
        if (!endsWith(record, extension))
            continue;
        std::vector<std::string> folders;
        char why[kTextBufferSize];
        // A record that cannot be read is reported through noteDamagedRecord, when one is given,
        // and skipped, so one bad file does not end the search.
        if (!readLauncherRecord(record.c_str(), format, search.home, &folders, why)) {
            if (search.noteDamagedRecord != nullptr)
                search.noteDamagedRecord(record.c_str(), why);
            continue;
        }
        for (const std::string& named : folders) {
            // Each named folder counts as a prefix itself or through its pfx subfolder; an empty
            // result means neither.
            const std::string prefix = launcherPrefix(named);
            if (!prefix.empty())
                addPrefix(prefix, list);
        }
    }
}

// A token of Valve's key-value text: a quoted string, a bare word, or a brace.
bool nextVdfToken(const std::string& text, size_t* pos, std::string* token, bool* quoted) {
    // Blanks and // comments are skipped in turn until neither comes next, so several comment
    // lines in a row are all passed over.
    for (;;) {
        while (*pos < text.size() && isspace(static_cast<unsigned char>(text[*pos])))
            ++*pos;
        if (text.compare(*pos, 2, "//") != 0)
            break;
        while (*pos < text.size() && text[*pos] != '\n')
            ++*pos;
    }
    if (*pos >= text.size())
        return false;
    token->clear();
    *quoted = text[*pos] == '"';
    if (text[*pos] == '{' || text[*pos] == '}') {
        token->push_back(text[(*pos)++]);
        return true;
    }
    if (*quoted) {
        for (++*pos; *pos < text.size() && text[*pos] != '"'; ++*pos) {
            if (text[*pos] == '\\' && *pos + 1 < text.size())
                ++*pos;
            token->push_back(text[*pos]);
        }
        if (*pos >= text.size())
            return false; // an unterminated string: the rest is not to be trusted
        ++*pos;
        return true;
    }
    // A bare word ends at a blank, a brace or a quote, which then begins the next token.
    while (*pos < text.size() && !isspace(static_cast<unsigned char>(text[*pos])) &&
           text[*pos] != '{' && text[*pos] != '}' && text[*pos] != '"')
        token->push_back(text[(*pos)++]);
    return true;
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isPathKey(const std::string& key) {
    // Matches "path" in any case: or-ing 0x20 folds only 'P' onto 'p', and likewise for the other
    // letters.
    return key.size() == 4 && (key[0] | 0x20) == 'p' && (key[1] | 0x20) == 'a' &&
           (key[2] | 0x20) == 't' && (key[3] | 0x20) == 'h';
}

} // namespace

void describePrefixPlace(const PrefixPlace& place, char* text) {
    std::string shown = std::string(place.fromEnvironment ? "$" : "~/") + place.folder;
    if (place.kind == PlaceKind::SteamLibrary)
        shown += std::string(kCompatData) + "/*" + kPrefixInCompatData;
    else if (place.kind == PlaceKind::PrefixesIn)
        shown += "/*";
    else if (place.kind == PlaceKind::LutrisGames)
        shown += "/*.yml";
    else if (place.kind == PlaceKind::HeroicGames)
        shown += "/*.json";
    if (place.keptBy != nullptr)
        shown += std::string(" (") + place.keptBy + ")";
    snprintf(text, kTextBufferSize, "%s", shown.c_str());
}

bool isWinePrefix(const char* folder) {
    // lstat looks at system.reg itself, so a symbolic link in its place counts even when it leads
    // nowhere.
    const std::string systemReg = std::string(folder) + kSystemReg;
    struct stat info;
    // A system.reg that cannot even be looked at still marks a prefix: its reading then fails
    // with a message rather than the prefix passing unnoticed.
    return lstat(systemReg.c_str(), &info) == 0 || errno == EACCES;
}

std::string launcherPrefix(const std::string& folder) {
    if (isWinePrefix(folder.c_str()))
        return folder;
    const std::string inside = folder + kPrefixInCompatData;
    // The pfx subfolder is tried when the folder itself holds no prefix; an empty string means
    // neither does.
    return isWinePrefix(inside.c_str()) ? inside : std::string();
}

void noteDamagedRecordOnStderr(const char* record, const char* why) {
    fprintf(stderr, "timedisplay: %s %s; passed over\n", record, why);
}

void readLibraryFolders(const char* vdfPath, std::vector<std::string>* libraries) {
    // Non-blocking and regular files only: a pipe in its place must not hang the search.
    const int fd = open(vdfPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    std::string text;
    struct stat info;
    // The size is checked before reading and again while reading, since the file may grow in
    // between; text past the limit makes the whole list be dropped below.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxLibraryFoldersBytes) {
        char chunk[4096];
        ssize_t got;
        while ((got = read(fd, chunk, sizeof chunk)) > 0 &&
               text.size() <= static_cast<size_t>(kMaxLibraryFoldersBytes))
            text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    if (text.size() > static_cast<size_t>(kMaxLibraryFoldersBytes))
        return;

    // "libraryfolders" { "0" { "path" "/x" ... } ... }, and in older files "1" "/x" straight
    // in the outer block.
    size_t pos = 0;
    int depth = 0;
    std::string token;
    std::string key;
    bool quoted = false;
    bool haveKey = false;
    // Tokens alternate key then value, and a brace resets haveKey, so in "0" { ... } the "0" is a
    // key opening a block. For example, "libraryfolders" { "0" { "path" "/mnt/g" } } reaches
    // "/mnt/g" at depth 2 under the key path and keeps it.
    while (nextVdfToken(text, &pos, &token, &quoted)) {
        if (!quoted && token == "{") {
            ++depth;
            haveKey = false;
        } else if (!quoted && token == "}") {
            // A closing brace with no opening one stops the parse; libraries found before it stay
            // in the list.
            if (--depth < 0)
                return;
            haveKey = false;
        } else if (!haveKey) {
            key = token;
            haveKey = true;
        } else {
            // Steam writes full paths; anything else would depend on the current folder.
            if ((depth == 2 && isPathKey(key)) || (depth == 1 && allDigits(key)))
                if (!token.empty() && token[0] == '/')
                    libraries->push_back(token);
            haveKey = false;
        }
    }
}

void listPrefixes(const PrefixSearch& search, std::vector<std::string>* prefixes) {
    prefixes->clear();
    PrefixList list = {prefixes, {}, {}, {}};
    // onlyPrefix replaces every place, yet it still has to pass isWinePrefix.
    if (search.onlyPrefix != nullptr) {
        addPrefix(search.onlyPrefix, &list);
        return;
    }
    for (const PrefixPlace& place : prefixPlaces) {
        const char* base = nullptr;
        std::string folder;
        if (place.fromEnvironment) {
            base = search.environment != nullptr ? search.environment(place.folder) : nullptr;
            // An unset or empty variable, or an unset or empty home, skips the place rather than
            // searching from the current folder.
            if (base == nullptr || base[0] == '\0')
                continue;
            folder = base;
        } else {
            if (search.home == nullptr || search.home[0] == '\0')
                continue;
            folder = std::string(search.home) + "/" + place.folder;
        }
        switch (place.kind) {
        case PlaceKind::Prefix:
            addPrefix(folder, &list);
            break;
        case PlaceKind::PrefixesIn:
            for (const std::string& child : subfolders(folder)) {
                const std::string prefix = launcherPrefix(child);
                if (!prefix.empty())
                    addPrefix(prefix, &list);
            }
            break;
        case PlaceKind::LutrisGames:
            addRecordedPrefixes(folder, LauncherRecord::LutrisGame, search, &list);
            break;
        case PlaceKind::HeroicGames:
            addRecordedPrefixes(folder, LauncherRecord::HeroicGameConfig, search, &list);
            break;
        case PlaceKind::SteamLibrary: {
            // The library folder itself comes first, then each library its libraryfolders.vdf
            // names; duplicates, such as the main library listed there too, are dropped by
            // addSteamLibrary.
            addSteamLibrary(folder, &list);
            std::vector<std::string> libraries;
            readLibraryFolders((folder + kLibraryFolders).c_str(), &libraries);
            for (const std::string& library : libraries)
                addSteamLibrary(library, &list);
            break;
        }
        }
    }
}

void startPrefixWalk(const PrefixSearch& search, PrefixWalk* walk) {
    *walk = PrefixWalk();
    listPrefixes(search, &walk->prefixes);
    // wineRegistry is handed to useRegistry before any finding is asked for.
    useRegistry(&wineRegistry);
}

bool nextPrefixFinding(PrefixWalk* walk, PrefixFinding* finding) {
    while (walk->prefix < walk->prefixes.size()) {
        const std::string& prefix = walk->prefixes[walk->prefix];
        // The finding is cleared on each pass so fields from an earlier prefix never carry into
        // this one.
        memset(finding, 0, sizeof *finding);
        snprintf(finding->prefix, sizeof finding->prefix, "%s", prefix.c_str());
        // The first call for a prefix opens its system.reg and passes the next prefix's file to
        // prefetchSystemReg; later calls for the same prefix take it as readable and go on from
        // walk->row.
        if (!walk->rowsStarted) {
            walk->rowsStarted = true;
            walk->row = 0;
            finding->registryState = useSystemReg((prefix + kSystemReg).c_str());
            if (walk->prefix + 1 < walk->prefixes.size())
                prefetchSystemReg((walk->prefixes[walk->prefix + 1] + kSystemReg).c_str());
        } else {
            finding->registryState = SystemRegState::Readable;
        }
        char path[kTextBufferSize] = {};
        if (finding->registryState == SystemRegState::Readable &&
            findRecordedTarget(&walk->row, path)) {
            memcpy(finding->recordedPath, path, sizeof path);
            // The mapping outcome is reported with the finding rather than ending the walk, so a
            // target that maps nowhere is still returned.
            finding->mapping = mapPrefixPath(prefix.c_str(), path, finding->exePath,
                                             finding->stoppedAt, &finding->driveLetter);
            return true;
        }
        // Done with this prefix: say so if its file let the lookup down on the way.
        if (finding->registryState == SystemRegState::Readable)
            finding->registryState = systemRegState();
        walk->prefix += 1;
        walk->rowsStarted = false;
        // A prefix whose file is missing, or read through without trouble, gives no finding of its
        // own and the loop moves on; any other state is returned once so the caller can report it.
        if (finding->registryState != SystemRegState::Readable &&
            finding->registryState != SystemRegState::Missing)
            return true;
    }
    // Every prefix has been walked; later calls keep returning false until startPrefixWalk resets
    // the walk.
    return false;
}
