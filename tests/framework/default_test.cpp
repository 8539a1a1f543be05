/*
 * Tests the shared default handlers against a host fixture: packing a Version into the host's
 * version word, the About message, and global setdown when no global data exists.
 */
#include "lumora/plugin/default.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

using Lumora::Default::Version;
using Lumora::Default::versionWord;

namespace {

class DefaultHandlers : public lumora::test::HostTest {};

}  // namespace

TEST_F(DefaultHandlers, VersionWord) {
    struct Case {
        Version version;
        A_u_long word;
    };
    // Major 9 gives the same word as major 1, so each field is masked before packing, and values
    // 16 and 512 fall wholly outside their masks and give 0.
    Case const cases[] = {
        {{1, 0, 0, 3, 1}, 0x00080601},     {{2, 1, 3, 3, 7}, 0x00109E07},
        {{9, 0, 0, 3, 1}, 0x00080601},  // fields are cut to their masks
        {{0, 16, 16, 4, 512}, 0x00000000}, {{7, 15, 15, 3, 511}, 0x003FFFFF},
    };
    for (auto const& c : cases) EXPECT_EQ(versionWord(c.version), c.word);
}

TEST_F(DefaultHandlers, AboutText) {
    PF_OutData out{};
    EXPECT_EQ(Lumora::Default::About("LumoraStretch", "2015-2016", {1, 0, 0, 3, 1}, &inData(), &out, nullptr,
                                     nullptr),
              PF_Err_NONE);
    EXPECT_STREQ(out.return_msg, "LumoraStretch, v1.0.0\rCopyright 2015-2016 Lumora");
}

TEST_F(DefaultHandlers, SetdownWithoutGlobalDataDoesNothing) {
    PF_InData in = inData();
    in.global_data = nullptr;
    in.pica_basicP = nullptr;  // no suite is fetched
    EXPECT_EQ(Lumora::Default::GlobalSetdown(&in), PF_Err_NONE);
}
