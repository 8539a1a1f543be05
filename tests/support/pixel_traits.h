// What tests need to know of each pixel type: its world format and bit
// depth, its white (the largest channel value), the sampling suite that reads
// it, and pixels given in 8-bit steps. PixelTypes runs a typed test at every
// depth; PixelTypeNames names the runs "8", "16" and "Float".
#pragma once

#include "AE_Effect.h"
#include "AE_EffectSuites.h"
#include "lumora/world/bpc.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora::test {

template <class P>
struct PixelTraits;

template <>
struct PixelTraits<PF_Pixel> {
    using Channel = A_u_char;
    static constexpr char const* name = "8";
    static constexpr PF_PixelFormat format = PF_PixelFormat_ARGB32;
    static constexpr Lumora::Bpc bpc = Lumora::BPC_8;
    static constexpr double white = 255;
    // One 8-bit step at this depth, and a pixel whose channels are given in
    // such steps.
    static constexpr double eightBitStep = 1;
    static constexpr PF_Pixel fromEightBit(int a, int r, int g, int b) {
        return {static_cast<A_u_char>(a), static_cast<A_u_char>(r), static_cast<A_u_char>(g),
                static_cast<A_u_char>(b)};
    }
    // The sampling suite, its bilinear and nearest samples, and the bilinear
    // sample's name in the host's call log and fault rules.
    using SamplingSuite = PF_Sampling8Suite1;
    static constexpr char const* samplingSuite = kPFSampling8Suite;
    static constexpr auto subpixelSample = &PF_Sampling8Suite1::subpixel_sample;
    static constexpr auto nnSample = &PF_Sampling8Suite1::nn_sample;
    static constexpr char const* subpixelSampleName = "subpixel_sample";
};

template <>
struct PixelTraits<PF_Pixel16> {
    using Channel = A_u_short;
    static constexpr char const* name = "16";
    static constexpr PF_PixelFormat format = PF_PixelFormat_ARGB64;
    static constexpr Lumora::Bpc bpc = Lumora::BPC_16;
    static constexpr double white = 32768;
    static constexpr double eightBitStep = 128;
    static constexpr PF_Pixel16 fromEightBit(int a, int r, int g, int b) {
        return {static_cast<A_u_short>(a * 128), static_cast<A_u_short>(r * 128),
                static_cast<A_u_short>(g * 128), static_cast<A_u_short>(b * 128)};
    }
    using SamplingSuite = PF_Sampling16Suite1;
    static constexpr char const* samplingSuite = kPFSampling16Suite;
    static constexpr auto subpixelSample = &PF_Sampling16Suite1::subpixel_sample16;
    static constexpr auto nnSample = &PF_Sampling16Suite1::nn_sample16;
    static constexpr char const* subpixelSampleName = "subpixel_sample16";
};

template <>
struct PixelTraits<PF_PixelFloat> {
    using Channel = PF_FpShort;
    static constexpr char const* name = "Float";
    static constexpr PF_PixelFormat format = PF_PixelFormat_ARGB128;
    static constexpr Lumora::Bpc bpc = Lumora::BPC_FLOAT;
    static constexpr double white = 1;
    static constexpr double eightBitStep = 1.0 / 255;
    static constexpr PF_PixelFloat fromEightBit(int a, int r, int g, int b) {
        return {a / 255.0f, r / 255.0f, g / 255.0f, b / 255.0f};
    }
    using SamplingSuite = PF_SamplingFloatSuite1;
    static constexpr char const* samplingSuite = kPFSamplingFloatSuite;
    static constexpr auto subpixelSample = &PF_SamplingFloatSuite1::subpixel_sample_float;
    static constexpr auto nnSample = &PF_SamplingFloatSuite1::nn_sample_float;
    static constexpr char const* subpixelSampleName = "subpixel_sample_float";
};

using PixelTypes = ::testing::Types<PF_Pixel, PF_Pixel16, PF_PixelFloat>;

struct PixelTypeNames {
    template <class P>
    static std::string GetName(int) {
        return PixelTraits<P>::name;
    }
};

// Calls f with a pixel of the type `format` holds.
template <class F>
void withPixelType(PF_PixelFormat format, F&& f) {
    switch (format) {
        case PF_PixelFormat_ARGB32: f(PF_Pixel{}); break;
        case PF_PixelFormat_ARGB64: f(PF_Pixel16{}); break;
        case PF_PixelFormat_ARGB128: f(PF_PixelFloat{}); break;
        default: ADD_FAILURE() << "no pixel type for format " << format; break;
    }
}

}  // namespace lumora::test
