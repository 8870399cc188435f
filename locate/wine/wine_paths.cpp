#include "locate/wine/wine_paths.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "locate/wine/wine_text.h"
#include "patch/text_limits.h"

namespace {

// The next character of a NUL-terminated UTF-8 name, as the registry reader decodes it. A byte
// that starts no character stands for itself, out of the range of code points, so that it only
// ever equals itself: "QV\xE0\x80\xB6.exe" is not "QV6.exe".
uint32_t nextCharacter(const char** text) {
    const size_t size = strnlen(*text, 4);
    size_t pos = 0;
    const uint32_t point = decodeUtf8(*text, size, &pos);
    const uint8_t lead = static_cast<uint8_t>(**text);
    *text += pos;
    return point == kNotACharacter ? 0x110000 + lead : point;
}

bool fits(const std::string& path) {
    return path.size() < kTextBufferSize;
}

void copyOut(const std::string& text, char* buffer) {
    snprintf(buffer, kTextBufferSize, "%s", text.c_str());
}

std::string joined(std::string base, const std::vector<std::string>& components, size_t from) {
    for (size_t i = from; i < components.size(); ++i)
        base += "/" + components[i];
    return base;
}

// The entry of folder whose name matches name without regard to case; the first in byte
// order when several do (a Linux folder may hold "Games" and "games" both).
bool findEntry(const std::string& folder, const std::string& name, std::string* entry, int* error) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        *error = errno;
        return false;
    }
    bool found = false;
    while (const dirent* item = readdir(listing)) {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0)
            continue;
        if (sameFileName(item->d_name, name.c_str()) && (!found || *entry > item->d_name)) {
            *entry = item->d_name;
            found = true;
        }
    }
    closedir(listing);
    *error = found ? 0 : ENOENT;
    return found;
}

// The folder a drive's entry leads to, as its link spells it (prefix/drive_c for c:, where
// users know their files), when that names the same folder; otherwise the entry itself.
std::string driveFolder(const std::string& prefix, const std::string& drive,
                        const struct stat& driveInfo) {
    char target[kTextBufferSize];
    const ssize_t length = readlink(drive.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return drive;
    target[length] = '\0';
    std::string folder;
    if (target[0] == '/') {
        folder = target;
    } else {
        folder = prefix + "/dosdevices";
        const char* rest = target;
        while (strncmp(rest, "../", 3) == 0) {
            folder = folder.substr(0, folder.rfind('/'));
            rest += 3;
        }
        folder += "/" + std::string(rest);
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat info;
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || info.st_dev != driveInfo.st_dev ||
        info.st_ino != driveInfo.st_ino)
        return drive;
    return folder == "/" ? "" : folder;
}

PrefixPathOutcome outcomeOf(int error) {
    if (error == ELOOP)
        return PrefixPathOutcome::SymlinkLoop;
    if (error == EACCES)
        return PrefixPathOutcome::FolderUnreadable;
    if (error == ENAMETOOLONG)
        return PrefixPathOutcome::TooLong;
    return PrefixPathOutcome::FolderMissing;
}

} // namespace

bool sameFileName(const char* a, const char* b) {
    while (*a != '\0' && *b != '\0') {
        if (foldCase(nextCharacter(&a)) != foldCase(nextCharacter(&b)))
            return false;
    }
    return *a == '\0' && *b == '\0';
}

PrefixPathOutcome mapPrefixPath(const char* prefix, const char* windowsPath, char* unixPath,
                                char* stoppedAt, char* driveLetter) {
    unixPath[0] = '\0';
    stoppedAt[0] = '\0';
    if (driveLetter != nullptr)
        *driveLetter = '\0';
    const char* path = windowsPath;
    if (strncmp(path, "\\\\?\\", 4) == 0)
        path += 4;
    const char letter = static_cast<char>(path[0] | 0x20);
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (letter < 'a' || letter > 'z' || path[1] != ':' ||
        (path[2] != '\0' && !isSeparator(path[2])))
        return PrefixPathOutcome::NotADrivePath;
    if (driveLetter != nullptr)
        *driveLetter = path[0];

    // Windows settles "." and ".." by the text before it looks at any folder.
    std::vector<std::string> components;
    for (const char* at = path + 2; *at != '\0';) {
        while (isSeparator(*at))
            ++at;
        const char* end = at;
        while (*end != '\0' && !isSeparator(*end))
            ++end;
        const std::string component(at, end);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        at = end;
    }

    const std::string drive = std::string(prefix) + "/dosdevices/" + letter + ":";
    if (!fits(joined(drive, components, 0)) || !fits(drive))
        return PrefixPathOutcome::TooLong;
    copyOut(joined(drive, components, 0), unixPath);
    copyOut(drive, stoppedAt);
    struct stat info;
    if (stat(drive.c_str(), &info) != 0) {
        const int error = errno;
        return error == ENOENT || error == ENOTDIR ? PrefixPathOutcome::DriveMissing
                                                   : outcomeOf(error);
    }
    if (!S_ISDIR(info.st_mode))
        return PrefixPathOutcome::DriveMissing;

    // "" stands for the root, so that joining a component never doubles the slash.
    std::string current = driveFolder(prefix, drive, info);
    copyOut(current.empty() ? "/" : current, stoppedAt);
    for (size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        std::string next = current + "/" + components[i];
        int error = stat(next.c_str(), &info) == 0 ? 0 : errno;
        if (error == ENOENT) {
            std::string entry;
            if (findEntry(current.empty() ? "/" : current, components[i], &entry, &error)) {
                next = current + "/" + entry;
                error = stat(next.c_str(), &info) == 0 ? 0 : errno;
            }
        }
        const std::string whole = joined(next, components, i + 1);
        if (!fits(whole))
            return PrefixPathOutcome::TooLong;
        copyOut(whole, unixPath);
        if (error == ENOENT && last)
            return PrefixPathOutcome::Mapped; // the probe tells that the file cannot be read
        if (error != 0)
            return outcomeOf(error);
        if (!last && !S_ISDIR(info.st_mode))
            return PrefixPathOutcome::FolderMissing;
        current = next;
        if (!last)
            copyOut(current, stoppedAt);
    }
    return PrefixPathOutcome::Mapped;
}
