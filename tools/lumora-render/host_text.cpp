/*
 * Turns host values into the text of messages and listings (error codes with their names, words as
 * hex, numbers as a stream prints them) and maps render depths to pixel formats and back.
 */
#include "host_text.h"

#include <cstdio>
#include <sstream>

namespace lumora::render {

namespace {

// Codes not listed here give "unknown error"; errText still shows the number beside it.
const char* errName(PF_Err err) {
    switch (err) {
        case PF_Err_NONE: return "PF_Err_NONE";
        case PF_Err_OUT_OF_MEMORY: return "PF_Err_OUT_OF_MEMORY";
        case PF_Err_INTERNAL_STRUCT_DAMAGED: return "PF_Err_INTERNAL_STRUCT_DAMAGED";
        case PF_Err_INVALID_INDEX: return "PF_Err_INVALID_INDEX";
        case PF_Err_UNRECOGNIZED_PARAM_TYPE: return "PF_Err_UNRECOGNIZED_PARAM_TYPE";
        case PF_Err_INVALID_CALLBACK: return "PF_Err_INVALID_CALLBACK";
        case PF_Err_BAD_CALLBACK_PARAM: return "PF_Err_BAD_CALLBACK_PARAM";
        case PF_Interrupt_CANCEL: return "PF_Interrupt_CANCEL";
        case PF_Err_CANNOT_PARSE_KEYFRAME_TEXT: return "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT";
        default: return "unknown error";
    }
}

}  // namespace

std::string hex(uint32_t w) {
    char buf[16];
    // Always ten characters, such as 0x0000ABCD, which leaves room in buf for the terminator.
    std::snprintf(buf, sizeof buf, "0x%08X", w);
    return buf;
}

std::string num(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

std::string errText(PF_Err err) { return "error " + std::to_string(err) + " (" + errName(err) + ")"; }

PF_PixelFormat formatOfDepth(int depth) {
    // Any depth other than 8 or 16 (32, or even 0) gives ARGB128.
    return depth == 8 ? PF_PixelFormat_ARGB32 : depth == 16 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB128;
}

int depthOfWorld(PF_PixelFormat format) {
    // Any format other than ARGB32 or ARGB64 counts as 32 bits.
    return format == PF_PixelFormat_ARGB32 ? 8 : format == PF_PixelFormat_ARGB64 ? 16 : 32;
}

}  // namespace lumora::render
