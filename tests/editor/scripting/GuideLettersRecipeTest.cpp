// The scripting guide's greeting in other alphabets, run as written: its
// HUD line and message keep their letters, and the UI font holds each one.
#include "../content/GuideBlocks.h"
#include "ScriptHostFixture.h"
#include "core/UiTheme.h"

#include <imgui_internal.h>  // ImTextCharFromUtf8

namespace qel::test {
namespace {

// The code points of UTF-8 text.
std::vector<unsigned> CodePoints(const std::string& text)
{
    std::vector<unsigned> points;
    for (const char* at = text.c_str(); *at != '\0';) {
        unsigned c = 0;
        at += ImTextCharFromUtf8(&c, at, nullptr);
        points.push_back(c);
    }
    return points;
}

bool InUiFont(unsigned c)
{
    for (const ImWchar* range = UiGlyphRanges(); range[0] != 0; range += 2)
        if (c >= range[0] && c <= range[1]) return true;
    return false;
}

using GuideLettersRecipe = ScriptHostTest;

TEST_F(GuideLettersRecipe, GreetingShowsItsLettersAndTheUiFontHoldsThemAll)
{
    std::string recipe;
    for (const std::string& block : FencedBlocks(ScriptingGuide(), "lua"))
        if (block.find("local Greeting = {}") != std::string::npos) recipe = block;
    ASSERT_FALSE(recipe.empty()) << "the guide has no greeting";
    Add("Greeter", Script("Greeting.lua", recipe));
    Start();
    host.Update(0.1f);
    EXPECT_TRUE(Console(kConsoleError).empty());
    ASSERT_EQ(play.hud.size(), 1u);
    EXPECT_EQ(play.hud[0].text, "Zażółć gęślą jaźń · Καλημέρα · Привет");
    EXPECT_EQ(play.message, "Witaj! Καλώς ήρθες! Добро пожаловать! – 5 €");
    for (const std::string& text : {play.hud[0].text, play.message})
        for (unsigned c : CodePoints(text)) EXPECT_TRUE(InUiFont(c)) << std::hex << c << " in " << text;
}

} // namespace
} // namespace qel::test
