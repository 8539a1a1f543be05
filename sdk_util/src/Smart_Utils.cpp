/*
 * Rectangle helpers in which a null pointer, or a rectangle with `left >= right` or `top >=
 * bottom`, counts as empty; the union grows the destination to cover a non-empty source.
 */
#include "Smart_Utils.h"

#include <algorithm>

PF_Boolean IsEmptyRect(const PF_LRect* r) {
    return r == nullptr || r->left >= r->right || r->top >= r->bottom;
}

void UnionLRect(const PF_LRect* src, PF_LRect* dst) {
    if (dst == nullptr || IsEmptyRect(src)) return;
    if (IsEmptyRect(dst)) {
        *dst = *src;
        return;
    }
    dst->left = std::min(dst->left, src->left);
    dst->top = std::min(dst->top, src->top);
    dst->right = std::max(dst->right, src->right);
    dst->bottom = std::max(dst->bottom, src->bottom);
}
