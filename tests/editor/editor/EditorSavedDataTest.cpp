// The editor's Play keeps the game's saved data in a store of the project's
// own, read back by the next Play, and Play > Clear Saved Data empties it.
#include "editor/EditorScene.h"

#include "EditorFixture.h"
#include "TestSupport.h"
#include "core/Input.h"
#include "gameplay/ConsoleLog.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using qel::EditorScene;

class EditorSavedData : public qel::test::EditorFixture
{
protected:
    // Whether the console holds a line with `text` since it was last cleared.
    static bool Logged(const std::string& text)
    {
        for (const qel::ConsoleEntry& e : qel::ConsoleEntries())
            if (e.text.find(text) != std::string::npos) return true;
        return false;
    }

    // Plays a few frames and stops; the console of that Play.
    void PlayOnce(EditorScene& editor)
    {
        qel::ClearConsole();
        editor.playMode.StartPlay();
        harness.Frames(3);
        editor.playMode.StopPlay();
    }

    // Clicks an item of the main menu bar's menu.
    void ChooseMenuItem(const char* menu, const char* item)
    {
        ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
        ASSERT_NE(bar, nullptr);
        const std::optional<ImRect> menuRect = ItemRect(bar, ImHashStr(menu, 0, ImHashStr("##menubar", 0, bar->ID)));
        ASSERT_TRUE(menuRect.has_value());
        harness.Click(menuRect->GetCenter().x, menuRect->GetCenter().y);
        ImGuiWindow* popup = ImGui::FindWindowByName("##Menu_00");
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->Active);
        const std::optional<ImRect> itemRect = ItemRect(popup, popup->GetID(item));
        ASSERT_TRUE(itemRect.has_value());
        harness.Click(itemRect->GetCenter().x, itemRect->GetCenter().y);
    }
};

TEST_F(EditorSavedData, PlayReadsBackItsLastSaveAndTheMenuClearsTheStore)
{
    EditorScene& editor = Start("1280x720");
    qel::test::WriteFile(Project() / "Scripts" / "Counter.lua", R"(return { Start = function()
        local runs = (Qel.LoadData("runs") or 0) + 1
        Qel.SaveData("runs", runs)
        print("play run " .. runs)
    end })");
    editor.world.CreateEntity("Counter")->script = "Scripts/Counter.lua";
    const fs::path store = editor.playMode.PlaySavePlace().where;
    EXPECT_EQ(store.parent_path(), Project() / ".qel-play-data");

    PlayOnce(editor);
    EXPECT_TRUE(Logged("play run 1"));
    PlayOnce(editor);
    EXPECT_TRUE(Logged("play run 2"));
    EXPECT_TRUE(fs::is_regular_file(store));

    qel::ClearConsole();
    ChooseMenuItem("Play", "Clear Saved Data");
    EXPECT_FALSE(fs::exists(store));
    EXPECT_TRUE(Logged("Cleared the saved data of Play"));
    PlayOnce(editor);
    EXPECT_TRUE(Logged("play run 1"));

    // During Play the running game forgets its data too (the mouse let go
    // first, as Esc does, to reach the menu).
    editor.playMode.StartPlay();
    harness.Frames(2);
    qel::Input::SetMouseCaptured(false);
    ChooseMenuItem("Play", "Clear Saved Data");
    EXPECT_TRUE(editor.playMode.playing);
    editor.playMode.StopPlay();
    EXPECT_FALSE(fs::exists(store));
    PlayOnce(editor);
    EXPECT_TRUE(Logged("play run 1"));
}

} // namespace
