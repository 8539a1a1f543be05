// lumora-make-sample OUT [WIDTH HEIGHT [rgb]]: writes the project's sample
// image, a 640x360 RGBA picture made only from arithmetic (hue gradients,
// rings, stripes, discs and a transparent fade), so stretched pixels are easy
// to see. The file in samples/sample.png is this program's output. Given a
// size, the same picture is drawn at that size (the benchmark's frames);
// "rgb" makes it opaque RGB, as most footage is.
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kMaxSide = 32768;
constexpr double kPi = 3.14159265358979323846;

struct Rgba {
    double r, g, b, a;
};

Rgba hsv(double h, double s, double v) {
    h = std::fmod(std::fmod(h, 1.0) + 1.0, 1.0) * 6.0;
    int i = static_cast<int>(h);
    double f = h - i;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, t, 1};
        case 3: return {p, q, v, 1};
        case 4: return {t, p, v, 1};
        default: return {v, p, q, 1};
    }
}

// `top` over `under`, straight alpha.
Rgba over(Rgba top, Rgba under) {
    double a = top.a + under.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// Coverage of a disc edge, anti-aliased over one pixel.
double edge(double distanceInside) { return std::clamp(distanceInside + 0.5, 0.0, 1.0); }

Rgba pixel(double x, double y) {
    const double u = x / kWidth;
    const double v = y / kHeight;
    // Background: hue across, brightness and saturation down.
    Rgba c = hsv(u * 0.9 + 0.55, 0.55 + 0.4 * v, 0.95 - 0.35 * v);

    // Vertical stripes in the lower band.
    if (y > 250 && y < 330) {
        double stripe = std::sin(x / 6.0) > 0 ? 1.0 : 0.0;
        c = over({1, 1, 1, 0.55 * stripe}, c);
    }
    // Concentric rings around a point left of the centre.
    {
        double d = std::hypot(x - 200, y - 150);
        if (d < 110) {
            double ring = 0.5 + 0.5 * std::cos(d / 7.0);
            Rgba rc = hsv(d / 110.0, 0.9, 1.0);
            rc.a = edge(110 - d) * (0.35 + 0.6 * ring);
            c = over(rc, c);
        }
    }
    // A solid disc and a square.
    c = over({1.0, 0.85, 0.1, edge(45 - std::hypot(x - 440, y - 110))}, c);
    if (x > 480 && x < 580 && y > 170 && y < 270) {
        double ang = std::atan2(y - 220, x - 530) / (2 * kPi);
        Rgba sq = hsv(ang, 0.8, 0.9);
        c = over(sq, c);
    }
    // A diagonal bar.
    {
        double d = std::fabs((x - 60) - (y - 20) * 0.5) / std::sqrt(1.25);
        c = over({0.1, 0.1, 0.15, edge(9 - d) * 0.9}, c);
    }
    // Transparency: a see-through ellipse and a fade to nothing at the top right.
    {
        double e = std::hypot((x - 330) / 70.0, (y - 250) / 40.0);
        if (e < 1) c.a *= 0.25 + 0.75 * (1 - edge((1 - e) * 40));
    }
    double fade = std::clamp((u - 0.6) / 0.4 + (0.35 - v) / 0.35 - 1.0, 0.0, 1.0);
    c.a *= 1 - fade;
    return c;
}

uint8_t to8(double f) { return static_cast<uint8_t>(std::floor(std::clamp(f, 0.0, 1.0) * 255.0 + 0.5)); }

}  // namespace

int main(int argc, char** argv) {
    const bool sized = argc == 4 || argc == 5;
    if (!(argc == 2 || sized) || (argc == 5 && std::string(argv[4]) != "rgb")) {
        std::fprintf(stderr, "usage: lumora-make-sample OUT [WIDTH HEIGHT [rgb]]\n");
        return 2;
    }
    const int width = sized ? std::atoi(argv[2]) : kWidth;
    const int height = sized ? std::atoi(argv[3]) : kHeight;
    const bool rgb = argc == 5;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        std::fprintf(stderr, "lumora-make-sample: sides are 1..%d pixels\n", kMaxSide);
        return 2;
    }
    const double sx = static_cast<double>(kWidth) / width;
    const double sy = static_cast<double>(kHeight) / height;
    const int nch = rgb ? 3 : 4;
    std::vector<uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * nch);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // 2x2 supersampling for smooth edges.
            Rgba s{0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                Rgba p = pixel((x + 0.25 + 0.5 * (k & 1)) * sx, (y + 0.25 + 0.5 * (k >> 1)) * sy);
                if (rgb) p.a = 1;
                s.r += p.r * p.a;
                s.g += p.g * p.a;
                s.b += p.b * p.a;
                s.a += p.a;
            }
            uint8_t* o = &px[(static_cast<std::size_t>(y) * width + x) * nch];
            double a = s.a / 4;
            o[0] = to8(a > 0 ? s.r / s.a : 0);
            o[1] = to8(a > 0 ? s.g / s.a : 0);
            o[2] = to8(a > 0 ? s.b / s.a : 0);
            if (!rgb) o[3] = to8(a);
        }
    }
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(argv[1]);
    if (!out) {
        std::fprintf(stderr, "lumora-make-sample: cannot write %s: %s\n", argv[1], OIIO::geterror().c_str());
        return 1;
    }
    OIIO::ImageSpec spec(width, height, nch, OIIO::TypeDesc::UINT8);
    if (!rgb) spec.attribute("oiio:UnassociatedAlpha", 1);
    spec.attribute("Software", "lumora-make-sample");
    if (!out->open(argv[1], spec) || !out->write_image(OIIO::TypeDesc::UINT8, px.data()) || !out->close()) {
        std::fprintf(stderr, "lumora-make-sample: cannot write %s: %s\n", argv[1], out->geterror().c_str());
        return 1;
    }
    return 0;
}
