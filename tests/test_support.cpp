/*
 * Test doubles and file helpers shared by the tests. recordView and recordRegistry reset a global
 * RecordingView or MemoryRegistry and install function tables that write into it. Each view call
 * then becomes a text event, and each key open is counted until it is closed. TempDir makes a
 * fresh folder under the system temp directory and removes it with everything in it. makeTarget
 * writes a sparse target with chosen bytes at the two patch blocks, and blockBytesOf and blocksOf
 * read those blocks back and classify them against the patch table's images.
 */
#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "patch/patch_table.h"
#include "ui/controller.h"
#include "ui/installer_view.h"

namespace {

RecordingView recording;
MemoryRegistry memory;

// The hook lets a test change things just before the text is read.
void getPathText(char* buffer) {
    if (recording.onGetPathText)
        recording.onGetPathText();
    // Copies at most kTextBufferSize - 1 characters and always terminates, so a longer path box is
    // cut rather than overrunning the caller's buffer.
    const size_t length = std::min(recording.pathBox.size(), kTextBufferSize - 1);
    memcpy(buffer, recording.pathBox.data(), length);
    buffer[length] = '\0';
}

void setPathText(const char* text) {
    recording.pathBox = text;
    recording.events.push_back(std::string("path:") + text);
    ++recording.pathChanges;
    // Calls onPathChanged after every set, so the controller's reaction to a change runs inside
    // this call; pathChanges counts how often that happens.
    onPathChanged();
}

void setStatusText(const char* text) {
    recording.statusLine = text;
    recording.events.push_back(std::string("status:") + text);
}

void setInfoText(const char* text) {
    recording.infoLine = text;
    recording.events.push_back(std::string("info:") + text);
}

void showMessage(const char* text, const char* caption) {
    recording.messages.push_back(text);
    recording.captions.push_back(caption);
    recording.events.push_back(std::string("message:") + text);
}

const InstallerView recordingView = {getPathText, setPathText, setStatusText, setInfoText,
                                     showMessage};

// Finds the key by its full path; the handle is a pointer to that key's value map, which
// queryValue casts back.
bool openKey(const char* keyPath, RegistryKey* key) {
    auto found = memory.keys.find(keyPath);
    if (found == memory.keys.end())
        return false;
    // Counted only on success, so each closeKey balances one open, and a nonzero count at the end
    // means a key was left open.
    ++memory.openKeys;
    *key = &found->second;
    return true;
}

bool queryValue(RegistryKey key, const char* valueName, uint8_t* data, uint32_t* size) {
    auto& values = *static_cast<std::map<std::string, std::vector<uint8_t>>*>(key);
    auto found = values.find(valueName);
    // A value larger than the caller's buffer is refused whole, with no partial copy and *size
    // left unchanged.
    if (found == values.end() || found->second.size() > *size)
        return false;
    // An empty value has no bytes to copy, and its data() may be null.
    if (!found->second.empty())
        memcpy(data, found->second.data(), found->second.size());
    *size = static_cast<uint32_t>(found->second.size());
    return true;
}

void closeKey(RegistryKey) {
    --memory.openKeys;
}

const RegistryAccess memoryAccess = {openKey, queryValue, closeKey};

} // namespace

// Clears the previous test's recording before installing the view, so events never carry over
// between tests.
RecordingView& recordView() {
    recording = RecordingView();
    useInstallerView(&recordingView);
    return recording;
}

MemoryRegistry& recordRegistry() {
    memory = MemoryRegistry();
    useRegistry(&memoryAccess);
    return memory;
}

// Adds one trailing NUL when withNul is set; otherwise the bytes end with the text.
std::vector<uint8_t> textData(const std::string& text, bool withNul) {
    std::vector<uint8_t> data(text.begin(), text.end());
    if (withNul)
        data.push_back(0);
    return data;
}

// The target's length when a layout gives a negative size.
const int64_t kFullTargetSize = 0x5A6000;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        // rand() plus a process-wide counter makes each name new; create_directory fails on an
        // existing folder, so the loop tries again until one is made.
        fs::path candidate =
            base / ("timedisplay-test-" + std::to_string(rand()) + "-" + std::to_string(counter++));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            root_ = candidate.string();
            // Readable by everyone: some tests drop to an unprivileged user.
            fs::permissions(candidate, fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
            return;
        }
    }
}

// Adds owner permissions to every entry first, so that remove_all can delete folders a test made
// read-only.
TempDir::~TempDir() {
    std::error_code error;
    namespace fs = std::filesystem;
    // Stepped with an error code: a folder it cannot enter (a long path under Wine) must not
    // throw out of a destructor.
    for (fs::recursive_directory_iterator entry(root_, error), end; !error && entry != end;
         entry.increment(error))
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root_, error);
}

std::string TempDir::path(const std::string& name) const {
    return (std::filesystem::path(root_) / name).string();
}

// The root with a trailing separator, the form of an install directory to which the lookup appends
// the file name.
std::string TempDir::asInstallDir() const {
    return root_ + static_cast<char>(std::filesystem::path::preferred_separator);
}

const uint8_t* block1Of(const uint8_t* image) {
    return image;
}
const uint8_t* block2Of(const uint8_t* image) {
    // In an image, the second block's bytes follow the first block's, so they start at the first
    // block's length.
    return image + patchBlock(0).length;
}

// For each block, writes a 0xCC byte just before and just after it where that lies inside the
// size, plus the block's bytes cut at the size; seeking over the gaps leaves them reading as
// zeros.
void makeTarget(const std::string& path, const TargetLayout& layout) {
    FILE* file = fopen(path.c_str(), "wb");
    const int64_t size = layout.size >= 0 ? layout.size : kFullTargetSize;
    const uint8_t marker = 0xCC;
    const uint8_t* contents[kPatchBlockCount] = {layout.block1, layout.block2};
    for (int32_t block = 0; block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        if (where.offset - 1 < size) {
            fseek(file, where.offset - 1, SEEK_SET);
            fwrite(&marker, 1, 1, file);
        }
        // A null block leaves its range zero; a size inside the block writes only its first bytes,
        // for truncated targets.
        if (contents[block] != nullptr && where.offset < size) {
            fseek(file, where.offset, SEEK_SET);
            fwrite(contents[block], 1, std::min<int64_t>(where.length, size - where.offset), file);
        }
        if (where.offset + where.length < size) {
            fseek(file, where.offset + where.length, SEEK_SET);
            fwrite(&marker, 1, 1, file);
        }
    }
    fclose(file);
    // Extends the file with zeros to the exact size, since the last write may end before it.
    std::filesystem::resize_file(path, size);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    uint8_t buffer[1 << 16];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return bytes;
}

// Returns fewer bytes than asked when the file ends early, and none when it cannot be opened.
std::vector<uint8_t> readBytes(const std::string& path, int64_t offset, size_t length) {
    std::vector<uint8_t> bytes(length);
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    fseek(file, static_cast<long>(offset), SEEK_SET);
    bytes.resize(fread(bytes.data(), 1, length, file));
    fclose(file);
    return bytes;
}

std::vector<uint8_t> bytesOf(const uint8_t* data, size_t length) {
    return std::vector<uint8_t>(data, data + length);
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::vector<uint8_t> blockBytesOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    for (int32_t block = 0; block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        std::vector<uint8_t> read = readBytes(path, where.offset, where.length);
        // Pads short reads with zeros to each block's length, so even a truncated file gives one
        // byte per image position.
        read.resize(where.length, 0);
        bytes.insert(bytes.end(), read.begin(), read.end());
    }
    return bytes;
}

// Compares the jump block and the routine block separately with each image. A patched jump is
// Patched only when the routine is patched too, and JumpIntoNothing otherwise. An unpatched jump
// is Unpatched or RoutineOnly, depending on the routine. Anything else is Other.
BlockState blocksOf(const std::string& path) {
    const std::vector<uint8_t> bytes = blockBytesOf(path);
    const size_t jumpLength = patchBlock(0).length;
    auto same = [&](const PatchImage& image, size_t from, size_t to) {
        return std::equal(bytes.begin() + from, bytes.begin() + to, image.begin() + from);
    };
    const bool jumpOut = same(patchTable.unpatchedImage, 0, jumpLength);
    const bool jumpIn = same(patchTable.patchedImage, 0, jumpLength);
    const bool routineIn = same(patchTable.patchedImage, jumpLength, kPatchImageSize);
    const bool routineOut = same(patchTable.unpatchedImage, jumpLength, kPatchImageSize);
    if (jumpIn)
        return routineIn ? BlockState::Patched : BlockState::JumpIntoNothing;
    if (jumpOut && routineOut)
        return BlockState::Unpatched;
    if (jumpOut && routineIn)
        return BlockState::RoutineOnly;
    return BlockState::Other;
}

// Other falls out of the switch to the shared text after it, which also covers any value outside
// the enum.
const char* nameOf(BlockState state) {
    switch (state) {
    case BlockState::Unpatched:
        return "unpatched";
    case BlockState::Patched:
        return "patched";
    case BlockState::RoutineOnly:
        return "routine with nothing jumping to it";
    case BlockState::JumpIntoNothing:
        return "jump into a missing routine";
    case BlockState::Other:
        break;
    }
    return "something else";
}

// Lets gtest print a BlockState in words when a comparison fails.
void PrintTo(BlockState state, std::ostream* out) {
    *out << nameOf(state);
}
