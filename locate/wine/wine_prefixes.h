// Where Wine, Proton, Lutris, Bottles, Heroic, PlayOnLinux and CrossOver keep their prefixes,
// and finding the game's recorded installation in them, one prefix at a time, with the lookup
// the window uses on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "locate/wine/registry_wine.h"
#include "locate/wine/wine_paths.h"
#include "patch/text_limits.h"

enum class PlaceKind {
    Prefix,       // the folder is a prefix
    PrefixesIn,   // every folder in it that holds a system.reg is one, or its pfx/ is
    SteamLibrary, // a Steam install: its prefixes are steamapps/compatdata/*/pfx, in it and
                  // in every library its steamapps/libraryfolders.vdf lists
    LutrisGames,  // Lutris's game files, *.yml: the prefixes they name
    HeroicGames,  // Heroic's game settings, *.json: the prefixes they name
};

struct PrefixPlace {
    PlaceKind kind;
    // Under the home folder, or the environment variable that names the folder.
    const char* folder;
    bool fromEnvironment;
    const char* keptBy; // the program that makes the prefixes there, or nullptr
};

// In the order they are searched.
extern const PrefixPlace prefixPlaces[];
extern const size_t prefixPlaceCount;

// The place as a user reads it, "~/Games/*" and the like, in text (kTextBufferSize bytes).
void describePrefixPlace(const PrefixPlace& place, char* text);

// Writes "timedisplay: <record> <why>; passed over" on stderr, as a damaged system.reg is
// noted.
void noteDamagedRecordOnStderr(const char* record, const char* why);

// Where to look: only onlyPrefix when it is given, otherwise every place of the table.
// environment(name) answers for the variables; home stands for "~". A launcher's record that
// cannot be read is passed over and told to noteDamagedRecord (nullptr: to no one).
struct PrefixSearch {
    const char* onlyPrefix = nullptr;
    const char* home = nullptr;
    const char* (*environment)(const char* name) = nullptr;
    void (*noteDamagedRecord)(const char* record, const char* why) = noteDamagedRecordOnStderr;
};

// Whether folder holds a system.reg, as every prefix does.
bool isWinePrefix(const char* folder);

// The prefix a launcher means by folder: the folder itself, or for a Proton-type prefix the
// pfx/ in it; empty when neither is a prefix.
std::string launcherPrefix(const std::string& folder);

// The prefixes of the search in their order, each once however many ways lead to it.
void listPrefixes(const PrefixSearch& search, std::vector<std::string>* prefixes);

// The library folders a Steam libraryfolders.vdf lists, in its order.
void readLibraryFolders(const char* vdfPath, std::vector<std::string>* libraries);

// One step of the walk: an installation recorded in a prefix, or a prefix whose system.reg
// cannot be used (registryState other than Readable).
struct PrefixFinding {
    char prefix[kTextBufferSize];
    SystemRegState registryState;
    char recordedPath[kTextBufferSize]; // the Windows path, as the lookup joined it
    PrefixPathOutcome mapping;
    char driveLetter; // the recorded path's drive letter, as written; 0 when it names none
    char exePath[kTextBufferSize];   // the Unix path to probe
    char stoppedAt[kTextBufferSize]; // see mapPrefixPath
};

struct PrefixWalk {
    std::vector<std::string> prefixes;
    size_t prefix = 0;
    int32_t row = 0; // the next candidate row in prefixes[prefix]
    bool rowsStarted = false;
};

// Lists the prefixes and points the registry at Wine's.
void startPrefixWalk(const PrefixSearch& search, PrefixWalk* walk);

// The next finding, prefix by prefix and in each the candidate rows in order; false once all
// are done. Prefixes with nothing recorded are passed over silently.
bool nextPrefixFinding(PrefixWalk* walk, PrefixFinding* finding);
