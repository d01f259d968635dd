// Level scripts told from object scripts by the guide's convention: only an
// object's script has `self.entity`.
#include "content/ScriptKinds.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Any occurrence of the text "self.entity" marks an object script, even inside a longer name; a
// script that uses only other fields of self, or no text at all, counts as a level script.
TEST(ScriptKinds, AScriptNamingSelfEntityIsAnObjectScript)
{
    const struct
    {
        const char* text;
        // What IsObjectScriptText should answer for text.
        bool object;
    } cases[] = {
        {"local S = {}\nfunction S:Update(dt) self.entity:Rotate(0, dt, 0) end\nreturn S\n", true},
        {"local x, y, z = self.entity:GetPosition()", true},
        {"local R = {}\nfunction R:Start() self.count = Qel.CountCollectibles() end\nreturn R\n", false},
        {"", false},
        {"self.entityCount = 1", true},  // the text is all the rule reads
    };
    for (const auto& c : cases) EXPECT_EQ(qel::IsObjectScriptText(c.text), c.object) << c.text;
}

TEST(ScriptKinds, LevelScriptsComeFirstInTheirOrder)
{
    qel::test::TempDir project;
    qel::test::WriteFile(project / "Scripts" / "Door.lua", "self.entity:SetVisible(false)");
    qel::test::WriteFile(project / "Scripts" / "GameMode.lua", "return {}");
    qel::test::WriteFile(project / "Scripts" / "Hazard.lua", "local e = self.entity");
    qel::test::WriteFile(project / "Scripts" / "Rules.lua", "return {}");
    // Gone.lua is listed but never written, so a script whose file is missing still appears, and
    // it is treated as a level script.
    const std::vector<std::string> scripts = {"Scripts/Door.lua", "Scripts/GameMode.lua", "Scripts/Gone.lua",
                                              "Scripts/Hazard.lua", "Scripts/Rules.lua"};
    const std::vector<qel::ScriptChoice> choices = qel::LevelScriptChoices(project.Path().string(), scripts);
    std::vector<std::string> order;
    std::vector<bool> objects;
    for (const qel::ScriptChoice& c : choices) {
        order.push_back(c.path);
        objects.push_back(c.objectScript);
    }
    // Level scripts come first in the order given (GameMode, Gone, Rules), then object scripts in
    // the order given (Door, Hazard); the flags in the next check follow that reordered list.
    EXPECT_EQ(order, (std::vector<std::string>{"Scripts/GameMode.lua", "Scripts/Gone.lua", "Scripts/Rules.lua",
                                               "Scripts/Door.lua", "Scripts/Hazard.lua"}));
    EXPECT_EQ(objects, (std::vector<bool>{false, false, false, true, true}));
}

} // namespace
