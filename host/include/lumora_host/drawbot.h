// What a module draws in a draw event, as the host's Drawbot suites recorded
// it: the objects the supplier made (pens, brushes, fonts, paths with their
// segments) and every surface call in order, with all it was given. A
// recording holds everything needed to paint it again into an image.
#pragma once

#include "DrawbotSuite.h"

#include <string>
#include <vector>

namespace lumora::host {

struct DrawObject {
    enum class Kind { Pen, Brush, Font, Path };
    Kind kind = Kind::Brush;
    DRAWBOT_ColorRGBA color{};  // pen and brush
    float size = 0;             // pen width, font size
    // Path segments: 'M' move, 'L' line, 'C' curve (three points), 'R' a
    // rectangle (left, top, width, height), 'Z' close; `points` holds their
    // numbers in order.
    std::string segments;
    std::vector<float> points;
    bool released = false;
};

struct DrawOp {
    enum class Kind { PushState, PopState, PaintRect, FillPath, StrokePath, DrawString, AntiAlias, Flush };
    Kind kind = Kind::Flush;
    int object = 0;             // 1-based index into Drawing::objects: brush or pen
    int secondObject = 0;       // FillPath, StrokePath: the path; DrawString: the font
    DRAWBOT_ColorRGBA color{};  // PaintRect
    DRAWBOT_RectF32 rect{};     // PaintRect
    DRAWBOT_PointF32 origin{};  // DrawString
    std::u16string text;        // DrawString
    A_long alignment = 0;       // DrawString
    A_long truncation = 0;      // DrawString
    float truncationWidth = 0;  // DrawString
    A_long value = 0;           // AntiAlias: the policy; FillPath: the fill type
};

struct Drawing {
    std::vector<DrawObject> objects;
    std::vector<DrawOp> ops;

    // Objects made and never released (the module's leak).
    int liveObjects() const;

    // Each DrawString with what it drew with.
    struct Text {
        std::u16string text;
        DRAWBOT_ColorRGBA color{};
        float fontSize = 0;
        DRAWBOT_PointF32 origin{};
        A_long alignment = 0;
        A_long truncation = 0;
        float truncationWidth = 0;
    };
    std::vector<Text> texts() const;
};

}  // namespace lumora::host
