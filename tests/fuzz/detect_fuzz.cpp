// Detection fed files of any length and content, checked against a plain reader: the blocks'
// 60 bytes as a file delivers them, zeros past its end, recognised only when they are one whole
// image, and never when the blocks cannot be reached. The input describes a sparse file: where
// it ends, whether it can seek, and the bytes at the two blocks (everything else is zero).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "patch/detect.h"
#include "patch/patch_table.h"

namespace {

// Seekable, the file holds the block bytes at the blocks' offsets. Not seekable, it is a pipe
// that delivers those same bytes first, so that a reader who ignores a failed seek would find
// them.
struct VirtualFile {
    int64_t length = 0;
    PatchImage blocks = {};
    bool seekable = true;
    int64_t position = 0;
};

uint8_t byteAt(const VirtualFile& file, int64_t position) {
    if (!file.seekable)
        return position < kPatchImageSize ? file.blocks[position] : 0;
    int32_t imageOffset = 0;
    for (int32_t block = 0; block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        if (position >= where.offset && position < where.offset + where.length)
            return file.blocks[imageOffset + (position - where.offset)];
        imageOffset += where.length;
    }
    return 0;
}

ssize_t readVirtual(void* cookie, char* buffer, size_t size) {
    auto* file = static_cast<VirtualFile*>(cookie);
    size_t delivered = 0;
    while (delivered < size && file->position < file->length)
        buffer[delivered++] = static_cast<char>(byteAt(*file, file->position++));
    return static_cast<ssize_t>(delivered);
}

int seekVirtual(void* cookie, off64_t* offset, int whence) {
    auto* file = static_cast<VirtualFile*>(cookie);
    // The C library seeks to a block boundary and then by the rest, as with a real file.
    const int64_t base = whence == SEEK_CUR   ? file->position
                         : whence == SEEK_END ? file->length
                                              : 0;
    if (base + *offset < 0)
        return -1;
    file->position = base + *offset;
    *offset = file->position;
    return 0;
}

// The plain reader: the index and flag that detection must give.
int32_t expectedSet(const VirtualFile& file, bool seekable, bool* installed) {
    *installed = false;
    if (!seekable)
        return kNoPatchSet;
    PatchImage seen = {};
    int32_t imageOffset = 0;
    for (int32_t block = 0; block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        for (int32_t i = 0; i < where.length; ++i)
            if (where.offset + i < file.length)
                seen[imageOffset + i] = byteAt(file, where.offset + i);
        imageOffset += where.length;
    }
    if (seen == patchTable.patchedImage) {
        *installed = true;
        return kKnownPatchSet;
    }
    return seen == patchTable.unpatchedImage ? kKnownPatchSet : kNoPatchSet;
}

// Lengths near the edges of the blocks, where short files behave differently.
const int64_t kLengthAnchors[] = {0, 0xAEE60, 0xAEE68, 0x5A5F00, 0x5A5F34, 0x5A6000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    VirtualFile file;
    const size_t anchor = data[0] % (sizeof kLengthAnchors / sizeof kLengthAnchors[0]);
    file.length = kLengthAnchors[anchor] + static_cast<int8_t>(data[1] & 0xFE);
    if (file.length < 0)
        file.length = 0;
    file.seekable = (data[1] & 1) == 0;
    const bool seekable = file.seekable;
    memcpy(file.blocks.data(), data + 2, size - 2 < kPatchImageSize ? size - 2 : kPatchImageSize);

    cookie_io_functions_t io = {readVirtual, nullptr, seekable ? seekVirtual : nullptr, nullptr};
    FILE* stream = fopencookie(&file, "rb", io);
    if (stream == nullptr)
        abort();
    // Unbuffered, as the installer opens the target.
    setvbuf(stream, nullptr, _IONBF, 0);
    bool installed = false;
    const int32_t index = detectPatchSet(stream, &installed);
    fclose(stream);

    bool expectedInstalled = false;
    const int32_t expected = expectedSet(file, seekable, &expectedInstalled);
    if (index != expected || (index != kNoPatchSet && installed != expectedInstalled))
        abort();
    return 0;
}
