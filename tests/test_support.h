// Shared by the tests: a recording view, an in-memory registry and target files made on the spot.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "locate/registry.h"

// Everything the logic showed, in order. setPathText calls onPathChanged before it returns, as
// the real edit control does.
struct RecordingView {
    std::string pathBox;
    std::string statusLine;
    std::string infoLine;
    std::vector<std::string> events; // "path:...", "status:...", "info:...", "message:..."
    std::vector<std::string> messages;
    std::vector<std::string> captions;
    int pathChanges = 0;
    // Runs at the start of every getPathText: lets a test change the file between the steps
    // of a button's work, as another program could.
    std::function<void()> onGetPathText;
};

// Installs a fresh recording view and returns it.
RecordingView& recordView();

// Keys by path under HKEY_LOCAL_MACHINE, each holding value names and their raw data.
struct MemoryRegistry {
    std::map<std::string, std::map<std::string, std::vector<uint8_t>>> keys;
    int openKeys = 0; // opened and not yet closed
};

// Installs an empty in-memory registry and returns it.
MemoryRegistry& recordRegistry();

std::vector<uint8_t> textData(const std::string& text, bool withNul = true);

// A sparse file of the target's size. Each block gets the bytes of image (or is left as it is
// with nullptr), and 0xCC marks the byte on either side of every block so that a write that
// strays shows. size cuts the file short when given.
struct TargetLayout {
    const uint8_t* block1 = nullptr; // 8 bytes
    const uint8_t* block2 = nullptr; // 52 bytes
    int64_t size = -1;
};

class TempDir {
  public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const;
    const std::string& root() const { return root_; }
    // The folder as a recorded installation directory: with its trailing separator.
    std::string asInstallDir() const;

  private:
    std::string root_;
};

extern const int64_t kFullTargetSize;

void makeTarget(const std::string& path, const TargetLayout& layout);
const uint8_t* block1Of(const uint8_t* image);
const uint8_t* block2Of(const uint8_t* image);
std::vector<uint8_t> readFile(const std::string& path);
std::vector<uint8_t> readBytes(const std::string& path, int64_t offset, size_t length);
std::vector<uint8_t> bytesOf(const uint8_t* data, size_t length);

// The 60 bytes of the two blocks as the file holds them (zeros past its end), and the state
// they make. Only JumpIntoNothing (block 1 patched, block 2 not the routine) is a game that
// crashes.
enum class BlockState { Unpatched, Patched, RoutineOnly, JumpIntoNothing, Other };
std::vector<uint8_t> blockBytesOf(const std::string& path);
BlockState blocksOf(const std::string& path);
const char* nameOf(BlockState state);
void PrintTo(BlockState state, std::ostream* out);
bool fileExists(const std::string& path);
