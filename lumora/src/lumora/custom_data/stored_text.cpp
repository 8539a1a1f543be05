/*
 * Reads and writes the NUL-terminated text of a value handle. storedLength decides how many bytes
 * a write keeps. writeText locks the handle, copies those bytes and zero-fills the rest of the
 * block. newText allocates a DATA_SIZE block and fills it through writeText, and readText copies
 * the text back up to the first NUL.
 */
#include "stored_text.h"

#include "lumora/custom_data/color_expression_data.h"
#include "lumora/memory/handle.h"
#include "lumora/string/string.h"

#include <algorithm>
#include <cstring>

namespace Lumora::ColorExpressionData::detail {

std::size_t storedLength(char const* text, std::size_t size) {
    // One byte past the room shows whether the limit cuts a character.
    std::size_t const n = strnlen(text, std::min<std::size_t>(size, MAX_TEXT_LENGTH + 1));
    return utf8Prefix(text, n, MAX_TEXT_LENGTH);
}

bool readText(PF_UtilCallbacks* utils, PF_Handle h, std::string& out) {
    out.clear();
    HandleLock lock(utils, h);
    auto const* block = static_cast<char const*>(lock.block());
    if (block == nullptr) return false;
    // Without a size callback the read assumes MAX_TEXT_LENGTH bytes; with one, a smaller handle
    // caps it, and a block with no NUL yields every capped byte.
    std::size_t size = MAX_TEXT_LENGTH;
    if (utils->host_get_handle_size != nullptr) {
        size = std::min<std::size_t>(size, static_cast<std::size_t>(utils->host_get_handle_size(h)));
    }
    out.assign(block, strnlen(block, size));
    return true;
}

bool writeText(PF_UtilCallbacks* utils, PF_Handle h, char const* text, std::size_t size) {
    if (h == nullptr) return false;
    if (utils->host_get_handle_size != nullptr && utils->host_get_handle_size(h) < DATA_SIZE) return false;
    HandleLock lock(utils, h);
    auto* block = static_cast<char*>(lock.block());
    if (block == nullptr) return false;
    std::size_t const n = storedLength(text, size);
    std::memcpy(block, text, n);
    std::memset(block + n, 0, DATA_SIZE - n);
    return true;
}

PF_Handle newText(PF_UtilCallbacks* utils, char const* text, std::size_t size) {
    PF_Handle h = utils->host_new_handle(DATA_SIZE);
    if (h == nullptr) return nullptr;
    // A failed write disposes the new handle, so the caller gets null and owns nothing.
    if (!writeText(utils, h, text, size)) {
        utils->host_dispose_handle(h);
        return nullptr;
    }
    return h;
}

}  // namespace Lumora::ColorExpressionData::detail
