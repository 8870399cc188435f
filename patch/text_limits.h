// The size of every text the installer composes or reads: paths, status lines, messages. A
// leaf of its own, so that every layer can size its buffers without including another's.
#pragma once

#include <cstddef>

// Texts are 8-bit and NUL-terminated, so a buffer holds at most 4095 characters: the longest
// path the path box yields.
constexpr size_t kTextBufferSize = 4096;
