// The labels and bars script and its checks by pixel.
#include "HudLooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qel::test {

const char* const kHudLooksScript =
    "local P = {}\n"
    "function P:Update(dt)\n"
    "    local w, h = Qel.HudSize()\n"
    "    print(string.format('HUD %g x %g', w, h))\n"
    "    Qel.Label('left', 'HHHH', 100, 100, {color = {1, 0, 0}, size = 40})\n"
    "    Qel.Label('centre', 'HHHH', 400, 200, {color = {1, 0, 0}, size = 40, align = 'center'})\n"
    "    Qel.Label('right', 'HHHH', 700, 300, {color = {1, 0, 0}, size = 40, align = 'right'})\n"
    "    Qel.Bar('quarter', 100, 380, 400, 20, 0.25, {1, 0, 1})\n"
    "    Qel.Bar('over', 100, 420, 400, 20, 3, {1, 0, 1})\n"
    "    Qel.Bar('under', 100, 460, 400, 20, -1, {1, 0, 1})\n"
    "end\n"
    "return P\n";

namespace {

bool Red(int r, int g, int b) { return r > 200 && g < 70 && b < 70; }
bool Magenta(int r, int g, int b) { return r > 200 && g < 70 && b > 200; }

// Within a tolerance of a colour (0..255).
auto Near(int R, int G, int B)
{
    return [=](int r, int g, int b) {
        constexpr int kTolerance = 30;
        return std::abs(r - R) < kTolerance && std::abs(g - G) < kTolerance && std::abs(b - B) < kTolerance;
    };
}

}  // namespace

std::string LastLineFrom(const std::string& out, const std::string& start)
{
    std::string last;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (const std::size_t at = line.find(start); at != std::string::npos) last = line.substr(at);
    return last;
}

void ExpectHudLooks(const Image& img, double scale)
{
    const auto px = [&](double units) { return static_cast<int>(std::lround(units * scale)); };
    // Glyphs sit a little inside their box: a few pixels of slack.
    const int slack = px(6);
    struct Label
    {
        double x, y;
        double alignShift;  // where x lies along the text, 0 to 1
    };
    for (const Label& l : {Label{100, 100, 0.0}, Label{400, 200, 0.5}, Label{700, 300, 1.0}}) {
        SCOPED_TRACE(l.alignShift);
        // A band of the HUD around the label, wide enough to find its text anywhere along it.
        const PixelBounds b = FindPixels(img, px(20), px(l.y - 20), px(760), px(80), Red);
        ASSERT_GT(b.count, px(100));
        const int edge = static_cast<int>(std::lround(b.minX + (b.maxX - b.minX) * l.alignShift));
        EXPECT_NEAR(edge, px(l.x), slack);
        // The top of the text below y; a line 40 units tall holds capitals most of that tall.
        EXPECT_GE(b.minY, px(l.y));
        EXPECT_LE(b.minY, px(l.y + 12));
        EXPECT_GT(b.maxY - b.minY, px(20));
        EXPECT_LE(b.maxY, px(l.y + 40));
    }
    struct Bar
    {
        double y;
        double filled;  // HUD units
    };
    for (const Bar& bar : {Bar{380, 100}, Bar{420, 400}, Bar{460, 0}}) {
        SCOPED_TRACE(bar.y);
        const PixelBounds b = FindPixels(img, 0, px(bar.y + 10), img.width, 1, Magenta);
        EXPECT_NEAR(b.count, px(bar.filled), 2);
        if (b.count > 0) {
            EXPECT_NEAR(b.minX, px(100), 1);
        }
    }
    // The trough right of a quarter's fill is darker than the picture beside the bar.
    const double trough = img.Mean(px(400), px(385), px(50), px(10))[1];
    const double beside = img.Mean(px(520), px(385), px(50), px(10))[1];
    EXPECT_LT(trough, beside);
}

void ExpectFullAirGauge(const Image& img)
{
    // The bar {0.3, 0.6, 1} full across 250..550 on the HUD's bottom, 545 to 569.
    const PixelBounds bar = FindPixels(img, 0, 557, img.width, 1, Near(77, 153, 255));
    EXPECT_NEAR(bar.count, 300, 2);
    EXPECT_NEAR(bar.minX, 250, 1);
    // The title {0.7, 0.9, 1} centred above it, from 510 down.
    const PixelBounds title = FindPixels(img, 0, 500, img.width, 45, Near(179, 230, 255));
    ASSERT_GT(title.count, 30);
    EXPECT_NEAR((title.minX + title.maxX) / 2.0, 400.0, 4.0);
    EXPECT_GE(title.minY, 510);
}

}  // namespace qel::test
