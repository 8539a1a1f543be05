// The text in a colour-expression value handle: one NUL-terminated text of at
// most MAX_TEXT_LENGTH bytes in a block of DATA_SIZE bytes. Handles come from
// projects and other modules' hands, so reading never goes past the handle's
// block and writing never past the text's room.
#pragma once

#include "AE_Effect.h"

#include <cstddef>
#include <string>

namespace Lumora::ColorExpressionData::detail {

// How many bytes of `text` (of `size` bytes, or up to its terminator) a
// block keeps: at most MAX_TEXT_LENGTH, never ending inside a character.
std::size_t storedLength(char const* text, std::size_t size);

// The text a value handle holds; a null handle, or one that cannot be
// locked, reads as the empty text and answers false.
bool readText(PF_UtilCallbacks* utils, PF_Handle h, std::string& out);

// Writes `text` into a value handle: what storedLength keeps, the terminator
// and zeros to the end of the block. Answers false, writing nothing, for a
// null handle, one smaller than a block, or one that cannot be locked.
bool writeText(PF_UtilCallbacks* utils, PF_Handle h, char const* text, std::size_t size);

// A new zeroed block holding `text` as writeText stores it; null when none
// can be made.
PF_Handle newText(PF_UtilCallbacks* utils, char const* text, std::size_t size);

}  // namespace Lumora::ColorExpressionData::detail
