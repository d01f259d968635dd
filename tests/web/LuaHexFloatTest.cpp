// The page's %a and %A (web/LuaHexFloat.cpp) against the native game's C
// library, which writes them natively: the same text for every value and
// format Lua's string.format lets through.
#include "LuaHexFloat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

TEST(LuaHexFloat, WritesWhatTheNativeCLibraryWrites)
{
    // Zeros and NaNs of both signs, subnormals down to the smallest, the smallest normal and the
    // value just below it, values that round up, the largest finite and both infinities.
    const double values[] = {
        0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, 1.5, 2.5, 0.5, 255.0 / 256.0, 1.0 + DBL_EPSILON,
        4.9e-324, -4.9e-324, DBL_MIN, DBL_MIN - 4.9e-324, 1e-310, 1e-320, 0x1.fffffffffffffp-1023,
        0x0.8p-1022, 0x0.08p-1022, 0x1.f8p0, 0x1.ffffffffffffp0, 1e308, DBL_MAX, -DBL_MAX,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    };
    // Precisions from none to 99, the # + and space flags, widths, and zero padding alone and
    // together with left adjustment.
    const char* const formats[] = {
        "%a", "%A", "%.0a", "%.1a", "%.2a", "%.3a", "%.12a", "%.13a", "%.20a", "%.99a", "%#a", "%#.0a",
        "%+a", "% a", "%+ a", "%20a", "%-20a", "%020a", "%-020a", "%0-20a", "%+#025.3A", "%5.0a", "%099.1a",
    };
    for (const double value : values) {
        for (const char* format : formats) {
            SCOPED_TRACE(std::string(format) + " of " + std::to_string(value));
            char expected[256];
            char written[256];
            // The host's snprintf is the reference both for the text and for the length it
            // returns.
            const int expectedLength = std::snprintf(expected, sizeof expected, format, value);
            EXPECT_EQ(QelFormatHexFloat(written, sizeof written, format, value), expectedLength);
            EXPECT_STREQ(written, expected);
        }
    }
}

TEST(LuaHexFloat, CutsAtTheBufferAsSnprintfDoes)
{
    char written[8] = "xxxxxxx";
    // Five bytes hold four characters and the terminator; the return is still the full length, 23
    // for "0x0.0000000000001p-1022".
    EXPECT_EQ(QelFormatHexFloat(written, 5, "%a", 4.9e-324), 23);
    EXPECT_STREQ(written, "0x0.");
    // With no buffer and size 0 nothing is written, and the length of "0x1p+0", 6, is still
    // returned.
    EXPECT_EQ(QelFormatHexFloat(nullptr, 0, "%a", 1.0), 6);
}

} // namespace
