/*
 * Builds Wine prefix files on disk for the tests: a system.reg text in Wine's format holding an
 * escaped install directory, a Steam libraryfolders.vdf, and a prefix tree with drive_c, the
 * dosdevices links and that system.reg.
 */
#include "prefix_support.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

// Creates the parent folders first, so a file deep inside a new prefix can be written in one call.
void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

std::string systemRegRecording(const std::string& installDir, bool win64) {
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=";
    text += win64 ? "win64\n\n" : "win32\n\n";
    if (installDir.empty())
        return text;
    std::string escaped;
    for (char c : installDir)
        escaped += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    // The 64-bit shape puts the key under Wow6432Node.
    return text + "[Software\\\\" + (win64 ? "Wow6432Node\\\\" : "") +
           "ZEVUREDE6DO\\\\DE6ZE] 1797095397\n#time=1dd8a5b9d350400\n\"installdir\"=\"" + escaped +
           "\"\n";
}

std::string libraryFoldersVdf(const std::vector<std::string>& libraries) {
    std::string text = "\"libraryfolders\"\n{\n";
    for (size_t i = 0; i < libraries.size(); ++i)
        text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[i] +
                "\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n";
    return text + "}\n";
}

void makePrefix(const std::string& prefix, const std::string& installDir) {
    fs::create_directories(prefix + "/drive_c/windows");
    fs::create_directories(prefix + "/dosdevices");
    std::error_code exists;
    // The error code absorbs "already exists", so making a prefix again keeps its links and only
    // rewrites system.reg.
    fs::create_symlink("../drive_c", prefix + "/dosdevices/c:", exists);
    fs::create_symlink("/", prefix + "/dosdevices/z:", exists);
    writeText(prefix + "/system.reg", systemRegRecording(installDir));
}
