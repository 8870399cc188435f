// Records the game's folder in the registry of the Wine prefix it runs in, in the shapes that
// `wine reg add` cannot write: the text as an expandable string, or raw bytes as a binary
// value. The data comes in hex so that no code page stands between the test and the registry.
//   set_install_dir.exe expand HEX   the UTF-8 text HEX as REG_EXPAND_SZ
//   set_install_dir.exe binary HEX   the bytes HEX as REG_BINARY
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool fromHex(const char* text, std::vector<BYTE>* bytes) {
    const size_t length = strlen(text);
    if (length % 2 != 0)
        return false;
    for (size_t i = 0; i < length; i += 2) {
        unsigned value = 0;
        if (sscanf(text + i, "%2x", &value) != 1)
            return false;
        bytes->push_back(static_cast<BYTE>(value));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<BYTE> bytes;
    if (argc != 3 || !fromHex(argv[2], &bytes)) {
        fprintf(stderr, "usage: set_install_dir expand|binary HEX\n");
        return 64;
    }
    DWORD type = REG_BINARY;
    std::vector<BYTE> data = bytes;
    if (strcmp(argv[1], "expand") == 0) {
        type = REG_EXPAND_SZ;
        const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                              reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), nullptr, 0);
        if (units <= 0 && !bytes.empty())
            return 65;
        std::wstring text(units, L'\0');
        MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()),
                            static_cast<int>(bytes.size()), &text[0], units);
        const BYTE* start = reinterpret_cast<const BYTE*>(text.c_str());
        data.assign(start, start + (text.size() + 1) * sizeof(wchar_t));
    } else if (strcmp(argv[1], "binary") != 0) {
        fprintf(stderr, "usage: set_install_dir expand|binary HEX\n");
        return 64;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ZEVUREDE6DO\\DE6ZE", 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    const LONG result =
        RegSetValueExW(key, L"installdir", 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : 1;
}
