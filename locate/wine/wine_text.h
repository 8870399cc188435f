// Text as the Linux finder reads it: strict UTF-8, and names compared without regard to case
// as Windows compares them. The registry reader and the path mapping share these, so that a
// name the one takes for the game's is the name the other finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What decodeUtf8 gives for bytes that are no character.
constexpr uint32_t kNotACharacter = 0xFFFFFFFF;

// The character of the UTF-8 sequence at text[*pos] (size bytes in all), *pos left past it.
// Overlong forms, surrogates, values past U+10FFFF and cut-short sequences are no character:
// kNotACharacter, with *pos past the first byte only.
uint32_t decodeUtf8(const char* text, size_t size, size_t* pos);

void appendUtf8(uint32_t point, std::string* out);

// The lower-case partner of a letter, for the scripts whose case Windows folds in names that
// players are likely to use (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic); anything
// else stands for itself. No letter outside ASCII folds into ASCII.
uint32_t foldCase(uint32_t c);
