// The process-wide host: handle table, worlds, suites, call log and faults,
// the utility callbacks.
#include "lumora_host/host.h"
#include "lumora_host/probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

using namespace lumora::host;

namespace {

// roundToLong rounds halves away from zero, maps NaN to 0, and clamps anything beyond A_long,
// infinities included, to its limits.
TEST(HostConversion, RoundsHalfAwayFromZeroAndSaturates) {
    struct Case {
        double in;
        A_long out;
    } cases[] = {{0.5, 1},
                 {-0.5, -1},
                 {2.4999, 2},
                 {std::nan(""), 0},
                 {1e300, std::numeric_limits<A_long>::max()},
                 {-1e300, std::numeric_limits<A_long>::min()},
                 {std::numeric_limits<double>::infinity(), std::numeric_limits<A_long>::max()}};
    for (const Case& c : cases) EXPECT_EQ(roundToLong(c.in), c.out) << c.in;
    // toFixed gives 16.16 fixed point. 1.5 * 65536 = 98304; -1/131072 is half of one unit, which
    // rounds away to -1; 1e9 * 65536 overflows and saturates.
    EXPECT_EQ(toFixed(1.5), 98304);
    EXPECT_EQ(toFixed(-1.0 / 131072.0), -1);  // half of the last bit, away from zero
    EXPECT_EQ(toFixed(1e9), std::numeric_limits<A_long>::max());
}

// A second Host made while one is alive throws HostError, so hosts in these tests live only within
// one test body.
TEST(HostSingleton, OneHostPerProcess) {
    Host host;
    EXPECT_EQ(HostProbes::liveHost(), &host);
    EXPECT_THROW(Host second, HostError);
}

// Each lock adds one to the handle's lock count and returns the same block; resizing is refused
// until both locks are undone.
TEST(HandleTable, BlockLockResizeDisposeAndCounts) {
    Host host;
    PF_UtilCallbacks* u = host.probes().utilCallbacks();
    PF_Handle h = u->host_new_handle(10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(host.probes().liveHandles(), 1);
    EXPECT_EQ(u->host_get_handle_size(h), 10u);
    void* p = u->host_lock_handle(h);
    EXPECT_EQ(p, *h);  // *h is the block
    EXPECT_EQ(u->host_lock_handle(h), p);
    EXPECT_EQ(host.probes().lockCount(h), 2);
    std::memcpy(p, "abcdefghij", 10);
    EXPECT_EQ(u->host_resize_handle(20, &h), PF_Err_BAD_CALLBACK_PARAM);  // locked blocks stay put
    u->host_unlock_handle(h);
    u->host_unlock_handle(h);
    // Once unlocked, the resize keeps the first ten bytes.
    ASSERT_EQ(u->host_resize_handle(20, &h), PF_Err_NONE);
    EXPECT_EQ(u->host_get_handle_size(h), 20u);
    EXPECT_EQ(std::memcmp(*h, "abcdefghij", 10), 0);
    u->host_lock_handle(h);
    u->host_dispose_handle(h);  // disposing a locked handle is allowed
    EXPECT_EQ(host.probes().liveHandles(), 0);

    // A zero-byte handle is still a real handle: it locks to a non-null pointer and must be
    // disposed.
    PF_Handle empty = u->host_new_handle(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(u->host_get_handle_size(empty), 0u);
    EXPECT_NE(u->host_lock_handle(empty), nullptr);
    u->host_dispose_handle(empty);
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

// Handles made through the handle suite land in the same table the utility callbacks use. Each
// AcquireSuite counts as a live acquisition until its ReleaseSuite.
TEST(HandleTable, SuiteSharesTheTable) {
    Host host;
    const void* s = nullptr;
    ASSERT_EQ(host.probes().basicSuite()->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &s),
              kSPNoError);
    auto* hs = static_cast<const PF_HandleSuite2*>(s);
    PF_Handle h = hs->host_new_handle(4);
    EXPECT_EQ(host.probes().utilCallbacks()->host_get_handle_size(h), 4u);
    host.probes().utilCallbacks()->host_dispose_handle(h);
    EXPECT_EQ(host.probes().liveHandles(), 0);
    EXPECT_EQ(host.probes().liveAcquisitions(), 1);
    host.probes().basicSuite()->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
    EXPECT_EQ(host.probes().liveAcquisitions(), 0);
}

// Each call on a handle the table does not know is recorded. Lock, unlock, dispose, size and
// resize on the fake handle make five records, and the second dispose of h makes six.
TEST(HandleTable, UnknownHandlesAreIgnoredAndRecorded) {
    Host host;
    PF_UtilCallbacks* u = host.probes().utilCallbacks();
    long garbage[4] = {};
    auto bad = reinterpret_cast<PF_Handle>(garbage);
    EXPECT_EQ(u->host_lock_handle(bad), nullptr);
    u->host_unlock_handle(bad);
    u->host_dispose_handle(bad);
    EXPECT_EQ(u->host_get_handle_size(bad), 0u);
    EXPECT_EQ(u->host_resize_handle(8, &bad), PF_Err_BAD_CALLBACK_PARAM);
    PF_Handle h = u->host_new_handle(4);
    u->host_dispose_handle(h);
    u->host_dispose_handle(h);  // second dispose: now unknown
    EXPECT_EQ(host.probes().unknownHandles().size(), 6u);
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

// Four threads each make, lock and dispose 500 handles of sizes 0 to 499. Every call must be
// counted and every handle freed: 4 * 500 = 2000 logged creations.
TEST(HandleTable, ThreadSafe) {
    Host host;
    PF_UtilCallbacks* u = host.probes().utilCallbacks();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([u] {
            for (int i = 0; i < 500; ++i) {
                PF_Handle h = u->host_new_handle(static_cast<A_u_longlong>(i));
                u->host_lock_handle(h);
                u->host_dispose_handle(h);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(host.probes().liveHandles(), 0);
    EXPECT_EQ(host.probes().log().count("host_new_handle"), 2000u);
}

// For each format and each clear setting, a 7x3 world is checked for row padding, fill and the
// host's record of it.
TEST(Worlds, LayoutPatternAndRecord) {
    Host host;
    const void* s = nullptr;
    ASSERT_EQ(host.probes().basicSuite()->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &s), kSPNoError);
    auto* ws = static_cast<const PF_WorldSuite2*>(s);
    struct Case {
        PF_PixelFormat format;
        std::size_t pixel;
    } cases[] = {{PF_PixelFormat_ARGB32, 4}, {PF_PixelFormat_ARGB64, 8}, {PF_PixelFormat_ARGB128, 16}};
    for (const Case& c : cases) {
        for (bool clear : {false, true}) {
            PF_EffectWorld w{};
            ASSERT_EQ(ws->PF_NewWorld(nullptr, 7, 3, clear, c.format, &w), PF_Err_NONE);
            // Rows are padded: rowbytes is a multiple of 16 and exceeds the packed row, for
            // example more than 28 bytes for seven 8-bit pixels.
            EXPECT_GT(static_cast<std::size_t>(w.rowbytes), 7 * c.pixel);
            EXPECT_EQ(w.rowbytes % 16, 0);
            auto* bytes = reinterpret_cast<unsigned char*>(w.data);
            // The last byte of the last pixel in row 2 is 0 when cleared and the fill byte 0xCD
            // otherwise, so the whole packed area is written.
            EXPECT_EQ(bytes[2 * w.rowbytes + 7 * c.pixel - 1], clear ? 0x00 : 0xCD);
            PF_PixelFormat f = PF_PixelFormat_INVALID;
            EXPECT_EQ(ws->PF_GetPixelFormat(&w, &f), PF_Err_NONE);
            EXPECT_EQ(f, c.format);
            EXPECT_EQ(host.probes().worldRecord(&w)->format, c.format);
            EXPECT_EQ(host.probes().liveWorlds(), 1);
            EXPECT_EQ(ws->PF_DisposeWorld(nullptr, &w), PF_Err_NONE);
            EXPECT_EQ(host.probes().liveWorlds(), 0);
        }
    }
    // A 0x0 world allocates no pixels, yet PF_DisposeWorld still accepts it.
    PF_EffectWorld empty{};
    ASSERT_EQ(ws->PF_NewWorld(nullptr, 0, 0, true, PF_PixelFormat_ARGB32, &empty), PF_Err_NONE);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(ws->PF_DisposeWorld(nullptr, &empty), PF_Err_NONE);

    // A negative width and an invalid format are both refused.
    PF_EffectWorld bad{};
    EXPECT_EQ(ws->PF_NewWorld(nullptr, -1, 4, true, PF_PixelFormat_ARGB32, &bad), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(ws->PF_NewWorld(nullptr, 4, 4, true, PF_PixelFormat_INVALID, &bad), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(ws->PF_DisposeWorld(nullptr, &bad), PF_Err_BAD_CALLBACK_PARAM);  // not a host world
    host.probes().basicSuite()->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
}

// Disposed pixel memory serves later worlds that fit in it and need at
// least half of it.
TEST(Worlds, CacheReusesBlocksThatHoldTheWorld) {
    Host host;
    // first holds the pixel address of a world that is then destroyed; it is only compared.
    void* first = nullptr;
    {
        World w(host, 100, 100, PF_PixelFormat_ARGB32);
        first = w.get()->data;
    }
    // Destroying the 100x100 world put its block in the cache.
    EXPECT_GT(host.probes().cachedWorldBytes(), 0u);
    {
        World smaller(host, 90, 90, PF_PixelFormat_ARGB32);  // fits and needs more than half
        // 8100 of 10000 pixels is more than half, so the cached block comes back and the cache
        // empties.
        EXPECT_EQ(smaller.get()->data, first);
        EXPECT_EQ(host.probes().cachedWorldBytes(), 0u);
        // The reused block reads the uncleared fill byte 0xCD, checked at the start of the last
        // row, 89.
        EXPECT_EQ(reinterpret_cast<unsigned char*>(smaller.get()->data)[89 * smaller.get()->rowbytes], 0xCD);
    }
    {
        // 100 of 10000 pixels is far below half, so a fresh block is used.
        World tiny(host, 10, 10, PF_PixelFormat_ARGB32);  // would waste the block
        EXPECT_NE(tiny.get()->data, first);
    }
}

TEST(Worlds, CacheStaysBoundedByTheWorldsInUse) {
    Host host;
    // The log is switched off so that 500 frames of calls are not recorded.
    host.probes().log().setEnabled(false);
    // A layer that stays, and a world beside it whose size changes every
    // frame: the cache never holds more than twice the largest world in use.
    World layer(host, 64, 48, PF_PixelFormat_ARGB128);
    std::size_t const layerBytes = static_cast<std::size_t>(layer.get()->rowbytes) * 48;
    for (int frame = 0; frame < 500; ++frame) {
        std::size_t turnedBytes = 0;
        {
            // side runs through 40 to 99 and the height adds 0 to 6, so the changing world's size
            // differs from frame to frame.
            int const side = 40 + (frame * 37) % 60;
            World turned(host, side, side + frame % 7, PF_PixelFormat_ARGB128);
            turnedBytes = static_cast<std::size_t>(turned.get()->rowbytes) *
                          static_cast<std::size_t>(turned.get()->height);
        }
        // The bound is checked after each frame's world is destroyed, against whichever of the two
        // worlds is larger.
        ASSERT_LE(host.probes().cachedWorldBytes(), 2 * std::max(layerBytes, turnedBytes)) << frame;
    }
}

// The most pixel memory of worlds alive at once: views add none, a disposed
// world's bytes no longer count, a reused larger block counts as the world.
TEST(Worlds, PeakBytesCountTheWorldsAliveAtOnce) {
    Host host;
    EXPECT_EQ(host.probes().peakWorldBytes(), 0u);
    // A world's bytes are rowbytes times height, padding included.
    auto bytesOf = [](const World& w) {
        return static_cast<std::size_t>(w.get()->rowbytes) * static_cast<std::size_t>(w.get()->height);
    };
    std::size_t both = 0;
    {
        World a(host, 100, 100, PF_PixelFormat_ARGB32);
        World b(host, 30, 20, PF_PixelFormat_ARGB128);
        both = bytesOf(a) + bytesOf(b);
        PF_EffectWorld view{};
        ASSERT_EQ(host.probes().newView(*a.get(), PF_Rect{0, 0, 50, 50}, &view), PF_Err_NONE);
        // The view of a adds nothing: the peak is a and b alone.
        EXPECT_EQ(host.probes().peakWorldBytes(), both);
        ASSERT_EQ(host.probes().disposeView(&view), PF_Err_NONE);
    }
    {
        World c(host, 90, 90, PF_PixelFormat_ARGB32);  // in the 100x100 block
        // With a and b gone, c alone is below the earlier peak, so the peak stays.
        EXPECT_EQ(host.probes().peakWorldBytes(), both);
        World d(host, 200, 200, PF_PixelFormat_ARGB32);
        // c and d together exceed a and b, so they set the new peak.
        EXPECT_EQ(host.probes().peakWorldBytes(), bytesOf(c) + bytesOf(d));
    }
}

// The version 1 suite takes flags instead of a format: the deep flag gives an ARGB64 world and
// sets PF_WorldFlag_DEEP on it.
TEST(Worlds, Suite1DeepFlagMakes16Bit) {
    Host host;
    auto* ws =
        static_cast<const PF_WorldSuite1*>(host.probes().findSuite(kPFWorldSuite, kPFWorldSuiteVersion1));
    PF_EffectWorld w{};
    ASSERT_EQ(ws->new_world(nullptr, 2, 2, PF_NewWorldFlag_DEEP_PIXELS, &w), PF_Err_NONE);
    EXPECT_EQ(host.probes().worldRecord(&w)->format, PF_PixelFormat_ARGB64);
    EXPECT_TRUE(w.world_flags & PF_WorldFlag_DEEP);
    EXPECT_EQ(ws->dispose_world(nullptr, &w), PF_Err_NONE);
}

TEST(Fill, ExpandsEightBitColourExactly) {
    Host host;
    // PF_Pixel holds alpha, red, green, blue: opaque, red 128, green 1, blue 0.
    PF_Pixel c{255, 128, 1, 0};
    // PF_Rect is left, top, right, bottom; columns 1 and 2 of row 1 are filled, and row 2 is
    // outside, as (1,2) shows.
    PF_Rect r{1, 1, 3, 2};
    World w8(host, 4, 3, PF_PixelFormat_ARGB32, true);
    World w16(host, 4, 3, PF_PixelFormat_ARGB64, true);
    World wf(host, 4, 3, PF_PixelFormat_ARGB128, true);
    for (World* w : {&w8, &w16, &wf})
        ASSERT_EQ(host.probes().utilCallbacks()->fill(nullptr, &c, &r, w->get()), PF_Err_NONE);
    EXPECT_EQ(w8.pixel<PF_Pixel>(2, 1)->red, 128);
    EXPECT_EQ(w8.pixel<PF_Pixel>(0, 1)->red, 0);  // outside the rect
    EXPECT_EQ(w8.pixel<PF_Pixel>(1, 2)->alpha, 0);
    // Deep channels run from 0 to 32768, so 8-bit values scale by 32768/255 and round to nearest.
    PF_Pixel16 p16 = *w16.pixel<PF_Pixel16>(1, 1);
    EXPECT_EQ(p16.alpha, 32768);
    EXPECT_EQ(p16.red, 16448);  // 128 * 32768 / 255 = 16448.25
    EXPECT_EQ(p16.green, 129);  // 128.5 rounds up
    // Float channels are the 8-bit value over 255, so 255 becomes exactly 1.
    PF_PixelFloat pf = *wf.pixel<PF_PixelFloat>(1, 1);
    EXPECT_EQ(pf.alpha, 1.0f);
    EXPECT_EQ(pf.red, 128.0f / 255.0f);
    // A null rectangle fills the whole world, reaching the far corner (3,2).
    ASSERT_EQ(host.probes().utilCallbacks()->fill(nullptr, &c, nullptr, w8.get()), PF_Err_NONE);
    EXPECT_EQ(w8.pixel<PF_Pixel>(3, 2)->red, 128);
    // A null world is refused.
    EXPECT_EQ(host.probes().utilCallbacks()->fill(nullptr, &c, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

// a is cleared and b is not, so b's (0,0) reading 0 shows the copy overwrote all of b. Worlds of
// different formats are refused.
TEST(Copy, CopiesWorldsOfOneFormat) {
    Host host;
    World a(host, 3, 2, PF_PixelFormat_ARGB32, true);
    World b(host, 3, 2, PF_PixelFormat_ARGB32, false);
    World deep(host, 3, 2, PF_PixelFormat_ARGB64, false);
    *a.pixel<PF_Pixel>(2, 1) = PF_Pixel{1, 2, 3, 4};
    PF_UtilCallbacks* u = host.probes().utilCallbacks();
    ASSERT_EQ(u->copy(nullptr, a.get(), b.get(), nullptr, nullptr), PF_Err_NONE);
    EXPECT_EQ(b.pixel<PF_Pixel>(2, 1)->blue, 4);
    EXPECT_EQ(b.pixel<PF_Pixel>(0, 0)->blue, 0);
    EXPECT_EQ(u->copy(nullptr, a.get(), deep.get(), nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

// Rectangles of different sizes scale: interpolated where they grow, averaged
// where they shrink, premultiplied so that transparent pixels lend no colour.
TEST(Copy, ScalesBetweenRectanglesOfDifferentSizes) {
    Host host;
    PF_UtilCallbacks* u = host.probes().utilCallbacks();
    // row builds a one-row uncleared world from the given pixels.
    auto row = [&](std::vector<PF_Pixel> const& pixels) {
        World w(host, static_cast<A_long>(pixels.size()), 1, PF_PixelFormat_ARGB32);
        for (std::size_t x = 0; x < pixels.size(); ++x)
            *w.pixel<PF_Pixel>(static_cast<A_long>(x), 0) = pixels[x];
        return w;
    };
    // scaled copies the whole row into a cleared row of the given width and returns its reds and
    // the first pixel's alpha.
    auto scaled = [&](World& src, A_long width) {
        World dst(host, width, 1, PF_PixelFormat_ARGB32, true);
        PF_Rect s{0, 0, src.get()->width, 1};
        PF_Rect d{0, 0, width, 1};
        EXPECT_EQ(u->copy(nullptr, src.get(), dst.get(), &s, &d), PF_Err_NONE);
        std::vector<int> reds;
        for (A_long x = 0; x < width; ++x) reds.push_back(dst.pixel<PF_Pixel>(x, 0)->red);
        return std::pair{reds, dst.pixel<PF_Pixel>(0, 0)->alpha};
    };
    World two = row({{255, 0, 0, 0}, {255, 200, 0, 0}});
    // Growing 0 and 200 to four pixels keeps the ends and blends between them: 0, 50, 150, 200.
    EXPECT_EQ(scaled(two, 4).first, (std::vector<int>{0, 50, 150, 200}));
    World four = row({{255, 0, 0, 0}, {255, 100, 0, 0}, {255, 200, 0, 0}, {255, 40, 0, 0}});
    // Shrinking to two pixels gives 63 and 108, not the plain pair means 50 and 120.
    EXPECT_EQ(scaled(four, 2).first, (std::vector<int>{63, 108}));
    World edge = row({{255, 255, 0, 0}, {0, 0, 0, 0}});
    // An opaque red pixel sits beside a fully transparent one. Alpha averages to 128, and the
    // premultiplied red, divided by that alpha, stays 255 instead of halving.
    auto const [reds, alpha] = scaled(edge, 1);
    EXPECT_EQ(reds, std::vector<int>{255});
    EXPECT_EQ(alpha, 128);
}

TEST(AnsiText, BoundedByHandleBlockAndAlwaysTerminated) {
    Host host;
    PF_UtilCallbacks* u = host.probes().utilCallbacks();
    // An 8-byte handle block bounds the writes below.
    PF_Handle h = u->host_new_handle(8);
    char* block = static_cast<char*>(u->host_lock_handle(h));
    int n = u->ansi.sprintf(block + 2, "%s", "0123456789");
    EXPECT_EQ(n, 10);                  // what the full text would need
    EXPECT_STREQ(block + 2, "01234");  // six bytes were left
    // strcpy from the block start has all eight bytes: seven characters and the terminator. It
    // returns the destination.
    EXPECT_EQ(u->ansi.strcpy(block, "abcdefghijkl"), block);
    EXPECT_STREQ(block, "abcdefg");
    u->host_dispose_handle(h);

    std::string big(600, 'x');
    char buf[1024];
    std::memset(buf, 'y', sizeof buf);
    // buf is not a handle block, so the 256-byte limit applies: 255 x's, a terminator at buf[255],
    // and buf[256] keeps its y.
    u->ansi.strcpy(buf, big.c_str());
    EXPECT_EQ(std::strlen(buf), 255u);  // unknown destinations get 256 bytes
    EXPECT_EQ(buf[256], 'y');
    // A null destination writes nothing and answers -1.
    EXPECT_EQ(u->ansi.sprintf(nullptr, "x"), -1);
}

TEST(Suites, UnknownHiddenAndRestored) {
    Host host;
    const SPBasicSuite* b = host.probes().basicSuite();
    // s starts non-null so the test can see AcquireSuite clear it on failure.
    const void* s = &host;
    EXPECT_EQ(b->AcquireSuite("No Such Suite", 1, &s), kSPSuiteNotFoundError);
    EXPECT_EQ(s, nullptr);
    // Version 12 of the layer suite is not offered.
    EXPECT_EQ(b->AcquireSuite(kAEGPLayerSuite, 12, &s), kSPSuiteNotFoundError);
    host.probes().hideSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion13);
    EXPECT_EQ(b->AcquireSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion13, &s), kSPSuiteNotFoundError);
    // restoreSuite undoes hideSuite for that name and version.
    host.probes().restoreSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion13);
    EXPECT_EQ(b->AcquireSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion13, &s), kSPNoError);
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(b->ReleaseSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion13), kSPNoError);
    // A release without a matching acquire is an error and leaves the count at zero rather than
    // below it.
    EXPECT_NE(b->ReleaseSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion13), kSPNoError);  // unbalanced
    EXPECT_EQ(host.probes().liveAcquisitions(), 0);
    EXPECT_TRUE(b->IsEqual("a", "a"));
    // IsEqual answers false when a name is null.
    EXPECT_FALSE(b->IsEqual("a", nullptr));
}

TEST(Suites, RegistrationGivesFreshIdsAndRecordsNames) {
    Host host;
    auto* us = static_cast<const AEGP_UtilitySuite7*>(
        host.probes().findSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7));
    AEGP_PluginID a = 0, b = 0;
    ASSERT_EQ(us->AEGP_RegisterWithAEGP(nullptr, "First", &a), PF_Err_NONE);
    ASSERT_EQ(us->AEGP_RegisterWithAEGP(nullptr, "Second", &b), PF_Err_NONE);
    // Plugin ids start at 1 and count up with each registration.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(host.probes().registeredPlugins(), (std::vector<std::string>{"First", "Second"}));
    // The log keeps the registered name as the call's text.
    EXPECT_EQ(host.probes().log().calls().back().text, "Second");
}

TEST(Faults, NthCallFailsAndPointerFunctionsAnswerNull) {
    Host host;
    PF_UtilCallbacks* u = host.probes().utilCallbacks();
    PF_Handle first = u->host_new_handle(1);
    // The count in fail picks the call, counted from when the fault was set, that fails. A count
    // of 0 makes every call fail, as the two resize calls show.
    host.probes().faults().fail("host_new_handle", 2, PF_Err_OUT_OF_MEMORY);
    host.probes().faults().fail("host_resize_handle", 0, PF_Err_INTERNAL_STRUCT_DAMAGED);
    PF_Handle a = u->host_new_handle(1);
    PF_Handle b = u->host_new_handle(1);  // second since the fault was set
    PF_Handle c = u->host_new_handle(1);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(u->host_resize_handle(2, &a), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(u->host_resize_handle(2, &a), PF_Err_INTERNAL_STRUCT_DAMAGED);
    host.probes().faults().fail("host_lock_handle", 1, PF_Err_OUT_OF_MEMORY);
    // Functions answering a pointer report the fault as nullptr, and only the first lock fails.
    EXPECT_EQ(u->host_lock_handle(a), nullptr);
    EXPECT_NE(u->host_lock_handle(a), nullptr);
    for (PF_Handle h : {first, a, c}) u->host_dispose_handle(h);
    EXPECT_EQ(host.probes().liveHandles(), 0);
    // The failed creation is still logged: first, a, b and c make four.
    EXPECT_EQ(host.probes().log().count("host_new_handle"), 4u);

    // throwBadAlloc makes the next creation throw std::bad_alloc, and the throw leaves no handle
    // behind.
    host.probes().faults().throwBadAlloc("host_new_handle", 1);
    EXPECT_THROW(u->host_new_handle(1), std::bad_alloc);
    EXPECT_EQ(host.probes().liveHandles(), 0);
    host.probes().faults().clear();
    host.probes().log().clear();
    EXPECT_EQ(host.probes().log().calls().size(), 0u);
}

}  // namespace

namespace {

// A view shares its pixels with the world it views: copying or compositing
// between the two reads each source pixel before it is written.
TEST(Overlap, CopyAndTransferThroughAViewReadTheSourceFirst) {
    struct Case {
        char const* what;
        bool transfer;
        A_long height;  // large enough to split a plain copy into pieces
    };
    // Each case runs with a fresh host.
    for (Case c : {Case{"copy", false, 4}, Case{"copy, large", false, 4096}, Case{"transfer", true, 4},
                   Case{"transfer, large", true, 4096}}) {
        SCOPED_TRACE(c.what);
        Host host;
        World world(host, 1024, c.height, PF_PixelFormat_ARGB32);
        // Row y holds red y % 251, so neighbouring rows differ and a row copied twice shows it.
        for (A_long y = 0; y < c.height; ++y)
            for (A_long x = 0; x < 1024; ++x)
                *world.pixel<PF_Pixel>(x, y) = {255, static_cast<A_u_char>(y % 251), 0, 0};
        PF_EffectWorld view;
        // The view starts at world row 1, so view row y is world row y+1. The copy therefore
        // shifts every row down by one over the memory it reads from.
        ASSERT_EQ(host.probes().newView(*world.get(), {0, 1, 1024, c.height}, &view), PF_Err_NONE);
        PF_Rect const src{0, 0, 1024, c.height - 1};
        if (c.transfer) {
            PF_CompositeMode mode{PF_Xfer_COPY, 0, 255, 0, 32768};
            ASSERT_EQ(host.probes().utilCallbacks()->transfer_rect(nullptr, PF_Quality_HI,
                                                                   PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, &src,
                                                                   world.get(), &mode, nullptr, 0, 0, &view),
                      PF_Err_NONE);
        } else {
            PF_Rect dst{0, 0, 1024, c.height - 1};
            ASSERT_EQ(host.probes().utilCallbacks()->copy(nullptr, world.get(), &view,
                                                          const_cast<PF_Rect*>(&src), &dst),
                      PF_Err_NONE);
        }
        // Each world row y from 1 on must hold the old row y-1's red. A copy that wrote a row
        // before reading it would instead repeat row 0 down the world. Rows are sampled every 97.
        for (A_long y = 1; y < c.height; y += 97) {
            EXPECT_EQ(world.pixel<PF_Pixel>(5, y)->red, (y - 1) % 251) << y;
        }
        // Row 0 is only read, so it keeps red 0.
        EXPECT_EQ(world.pixel<PF_Pixel>(5, 0)->red, 0);
        // The view is disposed before the host it was made from.
        host.probes().disposeView(&view);
    }
}

}  // namespace
