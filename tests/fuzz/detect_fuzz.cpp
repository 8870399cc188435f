// Detection fed files of any length and content, checked against a plain reader: the blocks'
// 60 bytes as a file delivers them, zeros past its end, recognised only when they are one whole
// image (unpatched, patched, or block 1 unpatched with the routine behind it), and never when
// the blocks cannot be reached or a read of them fails. The input describes a sparse file: where
// it ends, whether it can seek, the bytes at the two blocks (everything else is zero), and which
// block's reads fail, if any.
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
    int32_t failingBlock = -1; // reads inside the file that touch this block fail
    int64_t position = 0;
};

bool touchesFailingBlock(const VirtualFile& file, int64_t position, size_t size) {
    if (file.failingBlock < 0 || position >= file.length)
        return false;
    const PatchBlock where = patchBlock(file.failingBlock);
    return position < where.offset + where.length &&
           position + static_cast<int64_t>(size) > where.offset;
}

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
    if (file->seekable && touchesFailingBlock(*file, file->position, size))
        return -1;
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
    // A failing read is reached when it lies inside the file and detection gets to its block:
    // block 2 is read only after block 1 matched the first bytes of some image.
    if (file.failingBlock >= 0 && patchBlock(file.failingBlock).offset < file.length) {
        if (file.failingBlock == 0)
            return kNoPatchSet;
        uint8_t block1[kMaxPatchBlockLength] = {};
        for (int32_t i = 0; i < patchBlock(0).length; ++i)
            if (patchBlock(0).offset + i < file.length)
                block1[i] = byteAt(file, patchBlock(0).offset + i);
        const bool reached =
            memcmp(block1, patchTable.unpatchedImage.data(), patchBlock(0).length) == 0 ||
            memcmp(block1, patchTable.patchedImage.data(), patchBlock(0).length) == 0;
        if (reached)
            return kNoPatchSet;
    }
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
    return seen == patchTable.unpatchedImage || seen == routineOnlyImage ? kKnownPatchSet
                                                                         : kNoPatchSet;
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
    if (size > 2 + kPatchImageSize)
        file.failingBlock = data[2 + kPatchImageSize] % 3 - 1;

    cookie_io_functions_t io = {readVirtual, nullptr, seekable ? seekVirtual : nullptr, nullptr};
    FILE* stream = fopencookie(&file, "rb", io);
    if (stream == nullptr)
        abort();
    // Unbuffered, as the installer opens the target.
    setvbuf(stream, nullptr, _IONBF, 0);
    bool installed = false;
    const int32_t index = detectPatchSet(stream, &installed);
    const bool failed = ferror(stream) != 0;
    fclose(stream);

    bool expectedInstalled = false;
    const int32_t expected = expectedSet(file, seekable, &expectedInstalled);
    if (index != expected || (index != kNoPatchSet && installed != expectedInstalled))
        abort();
    // A verdict of "not known" that came from a failed read must say so.
    if (failed && index != kNoPatchSet)
        abort();
    return 0;
}
