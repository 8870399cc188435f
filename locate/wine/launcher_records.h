// The prefixes Linux launchers record for their games: Lutris's game files (YAML, the game's
// settings under "game:", its prefix as "prefix:") and Heroic's game settings (JSON, each game's
// name mapped to its settings, the prefix as "winePrefix").
#pragma once

#include <string>
#include <vector>

enum class LauncherRecord {
    LutrisGame,
    HeroicGameConfig,
};

// A game's settings are a few kilobytes; a record near this is no launcher's.
constexpr long kMaxLauncherRecordBytes = 64 * 1024;

// Appends the folders the record at path names as prefixes, in its order, "~" standing for
// home. False, with why (kTextBufferSize bytes) saying so, when the record cannot be read or is
// damaged; a record that names no prefix (a game for Linux itself) is no fault.
bool readLauncherRecord(const char* path, LauncherRecord format, const char* home,
                        std::vector<std::string>* folders, char* why);
