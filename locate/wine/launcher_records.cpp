#include "locate/wine/launcher_records.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include "patch/text_limits.h"

namespace {

bool refuse(char* why, const char* text) {
    snprintf(why, kTextBufferSize, "%s", text);
    return false;
}

// The whole record, read without waiting on a pipe in its place and without outgrowing the
// limit however the file changes while it is read.
bool readRecord(const char* path, std::string* text, char* why) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(why, "cannot be read");
    struct stat info;
    bool read = fstat(fd, &info) == 0;
    if (read && !S_ISREG(info.st_mode)) {
        close(fd);
        return refuse(why, "is not a file");
    }
    if (read && info.st_size > kMaxLauncherRecordBytes) {
        close(fd);
        snprintf(why, kTextBufferSize, "is over %ld KiB, too large for a game's settings",
                 kMaxLauncherRecordBytes / 1024);
        return false;
    }
    char chunk[4096];
    ssize_t got = 0;
    while (read && (got = ::read(fd, chunk, sizeof chunk)) > 0) {
        text->append(chunk, static_cast<size_t>(got));
        if (text->size() > static_cast<size_t>(kMaxLauncherRecordBytes))
            break;
    }
    close(fd);
    if (!read || got < 0)
        return refuse(why, "cannot be read");
    if (text->size() > static_cast<size_t>(kMaxLauncherRecordBytes)) {
        snprintf(why, kTextBufferSize, "is over %ld KiB, too large for a game's settings",
                 kMaxLauncherRecordBytes / 1024);
        return false;
    }
    return true;
}

// A game's settings nest a few levels deep. Deeper flow nesting is refused before a parser
// sees it: yaml-cpp queues a token for every bracket before its depth guard stops it, some
// 150 bytes each. Brackets inside strings count too; a real record has few of them.
constexpr int kMaxNesting = 64;

bool nestsTooDeep(const std::string& text) {
    int depth = 0;
    for (const char c : text) {
        if (c == '[' || c == '{') {
            if (++depth > kMaxNesting)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// "~" and "~/..." as the launchers' users write them; other folders as they stand.
std::string expandHome(const std::string& folder, const char* home) {
    if (home != nullptr && home[0] != '\0' && (folder == "~" || folder.compare(0, 2, "~/") == 0))
        return home + folder.substr(1);
    return folder;
}

// game: { prefix: /path, ... }. yaml-cpp reports every fault by an exception, caught here:
// nothing past this function throws.
bool readLutrisGame(const std::string& text, std::vector<std::string>* prefixes, char* why) {
    try {
        const YAML::Node record = YAML::Load(text);
        if (record.IsNull())
            return true;
        if (!record.IsMap())
            return refuse(why, "is not a Lutris game file (no map of settings)");
        const YAML::Node game = record["game"];
        if (!game.IsDefined() || game.IsNull())
            return true;
        if (!game.IsMap())
            return refuse(why, "has game settings that are not a map");
        const YAML::Node prefix = game["prefix"];
        if (!prefix.IsDefined() || prefix.IsNull())
            return true;
        if (!prefix.IsScalar())
            return refuse(why, "has a prefix that is not a folder's name");
        prefixes->push_back(prefix.Scalar());
        return true;
    } catch (const YAML::Exception& fault) {
        if (fault.mark.is_null())
            snprintf(why, kTextBufferSize, "is damaged YAML (%s)", fault.msg.c_str());
        else
            snprintf(why, kTextBufferSize, "is damaged YAML (line %d: %s)", fault.mark.line + 1,
                     fault.msg.c_str());
        return false;
    } catch (const std::exception&) {
        return refuse(why, "is damaged YAML");
    }
}

// { "<game>": { "winePrefix": "/path", ... }, "version": ..., ... }
bool readHeroicConfig(const std::string& text, std::vector<std::string>* prefixes, char* why) {
    // Parsed without exceptions: a damaged file comes back discarded.
    // In the file's order, so that its games are searched as the launcher lists them.
    const nlohmann::ordered_json record = nlohmann::ordered_json::parse(text, nullptr, false);
    if (record.is_discarded())
        return refuse(why, "is damaged JSON");
    if (!record.is_object())
        return refuse(why, "is not a Heroic game's settings (no object)");
    for (const auto& game : record.items()) {
        if (!game.value().is_object())
            continue;
        const auto prefix = game.value().find("winePrefix");
        if (prefix == game.value().end() || prefix->is_null())
            continue;
        if (!prefix->is_string())
            return refuse(why, "has a winePrefix that is not a folder's name");
        prefixes->push_back(prefix->get<std::string>());
    }
    return true;
}

} // namespace

bool readLauncherRecord(const char* path, LauncherRecord format, const char* home,
                        std::vector<std::string>* folders, char* why) {
    why[0] = '\0';
    std::string text;
    if (!readRecord(path, &text, why))
        return false;
    if (nestsTooDeep(text)) {
        snprintf(why, kTextBufferSize, "nests more than %d levels deep", kMaxNesting);
        return false;
    }
    std::vector<std::string> prefixes;
    const bool read = format == LauncherRecord::LutrisGame ? readLutrisGame(text, &prefixes, why)
                                                           : readHeroicConfig(text, &prefixes, why);
    if (!read)
        return false;
    for (const std::string& prefix : prefixes) {
        const std::string folder = expandHome(prefix, home);
        // A folder relative to wherever the launcher ran names nothing we can find.
        if (folder.empty())
            continue;
        if (folder[0] != '/')
            return refuse(why, "names a prefix by a relative path");
        folders->push_back(folder);
    }
    return true;
}
