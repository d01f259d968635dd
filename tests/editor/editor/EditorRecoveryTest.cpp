// The recovery copy: kept on disk while the level has unsaved changes (not
// during Play, every edit before it copied when it starts), gone after Save,
// "Don't save" and a normal close; a change held back by the copy gap wakes
// the resting editor, a value live in a field is copied, a copy the disk
// refuses is said once and tried again until written; the copies
// of killed editors offered at start-up and when their level opens,
// recovered or discarded, damaged ones reported and kept, a copy of a file
// that is no level of this project recovered as a level never saved; and the real
// editor killed while X input edits its level, then started again.
#include "editor/EditorScene.h"

#include "EditorFixture.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "core/EventWait.h"
#include "core/Process.h"
#include "editor/EditorText.h"
#include "gameplay/ConsoleLog.h"
#include "world/DefaultWorld.h"
#include "world/ProjectFiles.h"
#include "world/SceneFile.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qel::EditorScene;
using qel::test::ReadFile;
using qel::test::WriteFile;

constexpr const char* kRecoverTitle = "Recover unsaved changes?";

class EditorRecovery : public qel::test::EditorFixture
{
protected:
    void SetUp() override
    {
        fs::create_directories(MainLevel().parent_path());
        EditorFixture::SetUp();
    }

    fs::path MainLevel() const { return Project() / "Levels" / "Main.qel"; }
    fs::path Folder() const { return qel::RecoveryFolder(Project().string()); }

    // What the editor's copy holds once its thread has written it.
    qel::RecoveryRead Copy(EditorScene& editor)
    {
        editor.recovery.keeper.Wait();
        const fs::path path = editor.recovery.keeper.CopyPath();
        if (path.empty() || !fs::exists(path)) return {};
        return qel::ParseRecoveryCopy(ReadFile(path));
    }

    // No copy and no lock file of any editor is left in the project.
    static bool NoCopies(const fs::path& folder)
    {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            if (ext == ".qelrecovery" || ext == ".lock") return false;
        }
        return true;
    }

    void Edit(EditorScene& editor, const std::string& name)
    {
        editor.world.EditEntityAt(0).name = name;
        editor.document.LevelMayHaveChanged();
        harness.Frames(1);
    }

    // A killed editor's copy of the level (none for a level never saved).
    fs::path WriteKilledCopy(const std::string& file, const std::string& level, const std::string& text)
    {
        qel::RecoveryRecord record;
        record.level = level.empty() ? level : qel::CanonicalPath(level).string();
        record.time = 1765000000;
        record.pid = 1;
        record.levelFile = qel::StampOfLevelFile(level);
        fs::create_directories(Folder());
        WriteFile(Folder() / file, qel::RecoveryHeader(record, text) + text);
        return Folder() / file;
    }

    static bool PopupShown(const char* title)
    {
        const ImGuiWindow* w = ImGui::FindWindowByName(title);
        return w != nullptr && w->Active;
    }
};

TEST_F(EditorRecovery, ACopyFollowsTheUnsavedChangesAndGoesWithThem)
{
    ASSERT_TRUE(qel::SaveSceneFile(qel::MakeDefaultWorld(), MainLevel().string()));
    EditorScene& editor = Start();
    double now = 1000.0;
    editor.recovery.keeper.SetClock([&] { return now; });
    harness.Frames(1);
    EXPECT_TRUE(NoCopies(Folder())) << "a level without changes has no copy";

    Edit(editor, "First");
    qel::RecoveryRead copy = Copy(editor);
    ASSERT_EQ(copy.status, qel::RecoveryReadStatus::Ok);
    EXPECT_EQ(copy.sceneText, editor.document.PrintLevel());
    EXPECT_EQ(copy.record.level, qel::CanonicalPath(MainLevel()).string());
    EXPECT_EQ(copy.record.pid, static_cast<long>(::getpid()));
    EXPECT_EQ(copy.record.levelFile, qel::StampOfLevelFile(MainLevel().string()));
    EXPECT_EQ(copy.record.levelFile.size, fs::file_size(MainLevel()));

    // A change soon after the copy waits for the copy gap, never longer.
    const std::uint64_t writes = editor.recovery.keeper.Writes();
    now += 1.0;
    Edit(editor, "Second");
    harness.Frames(3);
    EXPECT_EQ(Copy(editor).sceneText.find("Second"), std::string::npos);
    EXPECT_EQ(editor.recovery.keeper.Writes(), writes);
    now += 1.0;
    harness.Frames(1);
    EXPECT_EQ(Copy(editor).sceneText, editor.document.PrintLevel());
    EXPECT_EQ(editor.recovery.keeper.Writes(), writes + 1);

    // Play writes no copy of the played level; the copy from before stays.
    const std::string edited = editor.document.PrintLevel();
    editor.playMode.StartPlay();
    editor.world.EditEntityAt(0).name = "Played";
    editor.document.LevelMayHaveChanged();
    now += 100.0;
    harness.Frames(3);
    EXPECT_EQ(Copy(editor).sceneText, edited);
    editor.playMode.StopPlay();
    harness.Frames(1);

    // Each way the level's changes end takes the copy with them.
    const struct
    {
        const char* name;
        std::function<void()> end;
    } ends[] = {
        {"Save", [&] { EXPECT_TRUE(editor.document.SaveScene(false)); }},
        {"New, don't save",
         [&] {
             editor.document.NewScene();
             editor.popups.AnswerUnsavedPopup(qel::EditorPopups::UnsavedAnswer::DontSave);
         }},
        {"Open, don't save",
         [&] {
             editor.popups.RunOrAskToSave([&] { editor.document.OpenSceneFile(MainLevel().string()); });
             editor.popups.AnswerUnsavedPopup(qel::EditorPopups::UnsavedAnswer::DontSave);
         }},
        {"normal close", [&] { editor.OnExit(); }},
    };
    for (const auto& end : ends) {
        now += 10.0;
        Edit(editor, std::string("Before ") + end.name);
        ASSERT_EQ(Copy(editor).status, qel::RecoveryReadStatus::Ok) << end.name;
        end.end();
        harness.Frames(1);
        editor.recovery.keeper.Wait();
        // The project is left as it was found.
        EXPECT_FALSE(fs::exists(Folder())) << end.name;
    }
    // A cancelled guard keeps the changes and their copy.
    now += 10.0;
    Edit(editor, "Kept");
    editor.document.NewScene();
    editor.popups.AnswerUnsavedPopup(qel::EditorPopups::UnsavedAnswer::Cancel);
    harness.Frames(1);
    EXPECT_EQ(Copy(editor).sceneText, editor.document.PrintLevel());
}

TEST_F(EditorRecovery, KilledEditorsCopiesAreOfferedRecoveredOrDiscarded)
{
    const qel::World saved = qel::MakeDefaultWorld();
    ASSERT_TRUE(qel::SaveSceneFile(saved, MainLevel().string()));
    const std::string savedBytes = ReadFile(MainLevel());
    qel::World edited = saved;
    edited.EditEntityAt(0).name = "Edited before the crash";
    edited.RemoveEntity(edited.entities.back().id);
    const std::string editedText = qel::SceneToJson(edited);
    qel::World untitled = qel::MakeDefaultWorld();
    untitled.EditEntityAt(1).name = "Never saved";
    const std::string untitledText = qel::SceneToJson(untitled);

    WriteKilledCopy("editor-11.qelrecovery", MainLevel().string(), editedText);
    WriteKilledCopy("editor-12.qelrecovery", "", untitledText);
    const std::string cut = qel::RecoveryHeader({}, editedText) + editedText;
    WriteKilledCopy("editor-13.qelrecovery", MainLevel().string(), editedText);
    WriteFile(Folder() / "editor-13.qelrecovery", cut.substr(0, cut.size() / 2));
    // A copy of a second editor that still runs: its lock is held.
    std::unique_ptr<qel::RecoveryClaim> running = qel::ClaimRecoveryCopy(Project().string());
    ASSERT_NE(running, nullptr);
    WriteFile(running->Copy(), qel::RecoveryHeader({}, untitledText) + untitledText);

    EditorScene& editor = Start();
    // The cut copy is reported and kept; the editor started on its level.
    EXPECT_EQ(editor.document.scenePath, MainLevel().string());
    EXPECT_EQ(editor.popups.errorText, "The recovery copy of a level is damaged and was kept as " +
                                           (Folder() / "editor-13.damaged").string() + ".");
    EXPECT_TRUE(fs::exists(Folder() / "editor-13.damaged"));
    ASSERT_EQ(editor.recovery.recoveryOffers.size(), 2u);
    EXPECT_EQ(editor.recovery.recoveryOffers[0].record.level, qel::CanonicalPath(MainLevel()).string());
    EXPECT_TRUE(editor.recovery.recoveryOffers[1].record.level.empty());
    const std::vector<std::string> lines =
        qel::RecoveryOfferLines(editor.recovery.recoveryOffers[0], editor.project.projectFolder);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "The editor ended before the changes to Levels/Main.qel were saved. A copy of them was kept.");
    EXPECT_EQ(lines[2], "The copy holds " + std::to_string(edited.entities.size()) + " objects; the saved file holds " +
                            std::to_string(saved.entities.size()) + ".");
    EXPECT_FALSE(editor.recovery.recoveryOffers[0].changedOnDisk);
    EXPECT_TRUE(editor.recovery.recoveryOffers[0].levelOfProject);
    EXPECT_EQ(qel::RecoveryNotInProjectLine(editor.recovery.recoveryOffers[0], editor.project.projectFolder), "");
    EXPECT_EQ(qel::RecoveryMoreCopiesLine(1),
              "1 more copy waits: Discard shows the next; Recover leaves them for the next start.");
    EXPECT_EQ(qel::RecoveryMoreCopiesLine(2).substr(0, 19), "2 more copies wait:");
    editor.popups.showErrorPopup = false;
    harness.Frames(1);
    EXPECT_TRUE(PopupShown(kRecoverTitle));
    EXPECT_TRUE(editor.AnyModalOpen());

    editor.recovery.AnswerRecovery(false);
    EXPECT_EQ(qel::ParseRecoveryCopy(ReadFile(Folder() / "Main.qel.discarded")).sceneText, editedText);
    EXPECT_FALSE(fs::exists(Folder() / "editor-11.qelrecovery"));
    EXPECT_FALSE(editor.document.dirty);

    editor.recovery.AnswerRecovery(true);
    harness.Frames(1);
    EXPECT_FALSE(PopupShown(kRecoverTitle));
    EXPECT_EQ(editor.document.PrintLevel(), untitledText);
    EXPECT_TRUE(editor.document.scenePath.empty());
    EXPECT_TRUE(editor.document.dirty);
    EXPECT_EQ(editor.windowTitle, "Untitled* - Qel Editor 0.8.1");
    EXPECT_TRUE(editor.document.undoStack.empty());
    EXPECT_EQ(ReadFile(MainLevel()), savedBytes);
    // The recovered copy is this editor's now, and a save writes it byte for byte.
    EXPECT_EQ(Copy(editor).record.pid, static_cast<long>(::getpid()));
    EXPECT_EQ(editor.recovery.keeper.CopyPath(), Folder() / "editor-12.qelrecovery");
    const fs::path arena = Project() / "Levels" / "Arena.qel";
    ASSERT_TRUE(editor.document.SaveSceneTo(arena.string()));
    EXPECT_EQ(ReadFile(arena), untitledText);
    harness.Frames(1);
    editor.recovery.keeper.Wait();
    EXPECT_FALSE(fs::exists(Folder() / "editor-12.qelrecovery"));
    EXPECT_EQ(ReadFile(running->Copy()), qel::RecoveryHeader({}, untitledText) + untitledText);

    // Opening a level offers its copy, and says when the file changed since.
    for (const bool changed : {false, true}) {
        WriteKilledCopy("editor-14.qelrecovery", MainLevel().string(), editedText);
        if (changed) {
            ASSERT_TRUE(qel::SaveSceneFile(qel::World(), MainLevel().string()));
        }
        editor.document.OpenSceneFile(MainLevel().string());
        ASSERT_EQ(editor.recovery.recoveryOffers.size(), 1u) << changed;
        EXPECT_EQ(editor.recovery.recoveryOffers[0].changedOnDisk, changed);
        EXPECT_EQ(qel::RecoveryChangedOnDiskLine(editor.recovery.recoveryOffers[0].record),
                  "Main.qel was changed on disk after the copy was made.");
        const std::string fileBefore = ReadFile(MainLevel());
        editor.recovery.AnswerRecovery(true);
        EXPECT_EQ(editor.document.PrintLevel(), editedText);
        EXPECT_EQ(editor.document.scenePath, qel::CanonicalPath(MainLevel()).string());
        EXPECT_TRUE(editor.document.dirty);
        EXPECT_EQ(ReadFile(MainLevel()), fileBefore);
        ASSERT_TRUE(editor.document.SaveScene(false));
        EXPECT_EQ(ReadFile(MainLevel()), editedText);
        harness.Frames(1);
        editor.recovery.keeper.Wait();
        EXPECT_TRUE(NoCopies(Folder()) || fs::exists(running->Copy())) << changed;
        EXPECT_FALSE(fs::exists(Folder() / "editor-14.qelrecovery")) << changed;
    }
}

// The loop's own frames until none is due now; false when it still drew
// after a generous count.
bool SettleNow(qel::Application& app)
{
    constexpr int kMaxSettleFrames = 5000;
    for (int i = 0; i < kMaxSettleFrames; ++i) {
        if (!app.WaitForFrame(0.0)) return true;
        app.RunFrame();
    }
    return false;
}

TEST_F(EditorRecovery, EveryEditReachesTheCopyWhileTheEditorRests)
{
    ASSERT_TRUE(qel::SaveSceneFile(qel::MakeDefaultWorld(), MainLevel().string()));
    EditorScene& editor = Start();
    qel::Application& app = harness.App();
    double now = 1000.0;
    editor.recovery.keeper.SetClock([&] { return now; });
    Edit(editor, "First");
    ASSERT_EQ(Copy(editor).sceneText, editor.document.PrintLevel());

    {
        SCOPED_TRACE("an edit inside the copy gap, then rest");
        now += 1.4;
        Edit(editor, "Second");
        ASSERT_TRUE(SettleNow(app));
        EXPECT_EQ(Copy(editor).sceneText.find("Second"), std::string::npos);
        // The loop's wait ends when the copy falls due, not at the next input.
        EXPECT_NEAR(editor.IdleWaitSeconds(), 0.6, 1e-9);
        now += 0.6;
        ASSERT_TRUE(app.WaitForFrame(0.0));
        app.RunFrame();
        EXPECT_EQ(Copy(editor).sceneText, editor.document.PrintLevel());
        ASSERT_TRUE(SettleNow(app));
        EXPECT_EQ(editor.IdleWaitSeconds(), qel::kWaitForEvents);
    }
    {
        SCOPED_TRACE("edits, then Play");
        now += 10.0;
        Edit(editor, "Third");
        now += 0.5;
        Edit(editor, "Fourth");
        ASSERT_TRUE(SettleNow(app));
        now += 0.4;
        // The frame that starts Play has an edit of its own, not yet a step.
        editor.world.EditEntityAt(1).name = "Fifth";
        editor.document.LevelMayHaveChanged();
        editor.playMode.StartPlay();
        const std::string edited = editor.playMode.playSnapshot;
        EXPECT_NE(edited.find("Fifth"), std::string::npos);
        EXPECT_TRUE(Copy(editor).sceneText == edited) << "the copy lacks the edits before Play";
        now += 100.0;
        editor.world.EditEntityAt(0).name = "Played";
        harness.Frames(3);
        EXPECT_TRUE(Copy(editor).sceneText == edited) << "the copy is not of the level edited";
        editor.playMode.StopPlay();
        ASSERT_TRUE(SettleNow(app));
        EXPECT_TRUE(editor.document.PrintLevel() == edited);
    }
    {
        SCOPED_TRACE("a value applied live from a field still being edited");
        ASSERT_TRUE(editor.document.SaveScene(false));
        ASSERT_TRUE(SettleNow(app));
        qel::Entity& moved = editor.world.EditEntityAt(0);
        editor.selectedId = moved.id;
        harness.Frames(2);
        ImGuiWindow* details = qel::test::ShownTabChild("###DetailsHost");
        ASSERT_NE(details, nullptr);
        const ImGuiID xField = ImHashStr("##x", 0, details->GetID("Position"));
        const std::optional<ImRect> field = ItemRect(details, xField);
        ASSERT_TRUE(field);
        // Ctrl+click turns the drag field into a text field; the typed value
        // moves the object at once, and the field stays active.
        const auto typeX = [&](const std::string& value) {
            harness.Key(GLFW_KEY_LEFT_CONTROL, true);
            harness.Click(field->GetCenter().x, field->GetCenter().y);
            harness.Key(GLFW_KEY_LEFT_CONTROL, false);
            harness.Frames(1);
            harness.Type(value);
            harness.Frames(2);
        };
        const auto copiedX = [&] {
            qel::World copied;
            EXPECT_TRUE(qel::SceneFromJson(copied, Copy(editor).sceneText, nullptr));
            return copied.entities.empty() ? 0.0f : copied.entities[0].position.x;
        };
        typeX("7.5");
        ASSERT_EQ(ImGui::GetActiveID(), xField);
        ASSERT_FLOAT_EQ(moved.position.x, 7.5f);
        const std::size_t steps = editor.document.undoStack.size();
        now += 10.0;
        ASSERT_TRUE(SettleNow(app));
        EXPECT_TRUE(editor.document.dirty);
        EXPECT_FLOAT_EQ(copiedX(), 7.5f);
        EXPECT_EQ(editor.document.undoStack.size(), steps);  // the step waits for the release
        // The step of the release is the text copied already: no write again.
        const std::uint64_t writes = editor.recovery.keeper.Writes();
        harness.Key(GLFW_KEY_ENTER, true);
        harness.Frames(1);
        harness.Key(GLFW_KEY_ENTER, false);
        now += 10.0;
        ASSERT_TRUE(SettleNow(app));
        EXPECT_EQ(editor.document.undoStack.size(), steps + 1);
        EXPECT_TRUE(Copy(editor).sceneText == editor.document.PrintLevel());
        EXPECT_EQ(editor.recovery.keeper.Writes(), writes);

        // A value taken back with Esc takes the copy back with it.
        typeX("9");
        now += 10.0;
        ASSERT_TRUE(SettleNow(app));
        ASSERT_FLOAT_EQ(copiedX(), 9.0f);
        harness.Key(GLFW_KEY_ESCAPE, true);
        harness.Frames(1);
        harness.Key(GLFW_KEY_ESCAPE, false);
        ASSERT_TRUE(SettleNow(app));
        ASSERT_FLOAT_EQ(moved.position.x, 7.5f);
        EXPECT_EQ(editor.document.undoStack.size(), steps + 1);
        now += editor.IdleWaitSeconds();
        ASSERT_TRUE(app.WaitForFrame(0.0));
        app.RunFrame();
        EXPECT_FLOAT_EQ(copiedX(), 7.5f);
    }
}

// A small file system of its own mounted over the project, so the test can
// fill it or make it read-only; only root may mount one.
class RefusingDisk
{
public:
    explicit RefusingDisk(const fs::path& at) : m_At(at)
    {
        fs::create_directories(at);
        m_Mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, kOptions) == 0;
    }
    ~RefusingDisk()
    {
        if (m_Mounted) ::umount2(m_At.c_str(), MNT_DETACH);
    }
    RefusingDisk(const RefusingDisk&) = delete;
    RefusingDisk& operator=(const RefusingDisk&) = delete;

    bool Mounted() const { return m_Mounted; }
    // Writes a filler file until the disk has no room left.
    void Fill() const
    {
        std::FILE* file = std::fopen((m_At / "filler.bin").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {}
        std::fclose(file);
    }
    void Free() const { fs::remove(m_At / "filler.bin"); }
    bool ReadOnly(bool on) const
    {
        const unsigned long flags = MS_REMOUNT | (on ? static_cast<unsigned long>(MS_RDONLY) : 0ul);
        return ::mount("tmpfs", m_At.c_str(), "tmpfs", flags, kOptions) == 0;
    }

private:
    static constexpr const char* kOptions = "size=16m";
    fs::path m_At;
    bool m_Mounted = false;
};

TEST_F(EditorRecovery, ACopyTheDiskRefusesIsSaidOnceAndTriedAgainUntilWritten)
{
    const RefusingDisk disk(Project());
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs over the project needs root";
    fs::create_directories(MainLevel().parent_path());
    ASSERT_TRUE(qel::SaveSceneFile(qel::MakeDefaultWorld(), MainLevel().string()));
    EditorScene& editor = Start();
    qel::Application& app = harness.App();
    double now = 1000.0;
    editor.recovery.keeper.SetClock([&] { return now; });
    ASSERT_TRUE(SettleNow(app));

    struct Case
    {
        const char* what;
        std::function<void()> refuse;
        std::function<void()> allow;
        const char* reason;
    };
    const Case cases[] = {
        {"a full disk", [&] { disk.Fill(); }, [&] { disk.Free(); }, "No space left on device"},
        {"a read-only project", [&] { ASSERT_TRUE(disk.ReadOnly(true)); }, [&] { ASSERT_TRUE(disk.ReadOnly(false)); },
         "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Saved: no copy and no copy folder left.
        ASSERT_TRUE(editor.document.SaveScene(false));
        harness.Frames(1);
        editor.recovery.keeper.Wait();
        ASSERT_FALSE(fs::exists(Folder()));
        c.refuse();
        const std::size_t console = qel::ConsoleEntries().size();
        now += 10.0;
        Edit(editor, std::string("Refused on ") + c.what);
        editor.recovery.keeper.Wait();
        ASSERT_TRUE(SettleNow(app));
        EXPECT_NE(editor.recovery.keeper.FailureText().find(c.reason), std::string::npos)
            << editor.recovery.keeper.FailureText();
        // Tried again on its timer while the disk still refuses: said once.
        for (int retry = 0; retry < 3; ++retry) {
            const double wait = editor.IdleWaitSeconds();
            ASSERT_LT(wait, qel::kWaitForEvents);
            now += wait;
            ASSERT_TRUE(app.WaitForFrame(0.0));
            app.RunFrame();
            editor.recovery.keeper.Wait();
            ASSERT_TRUE(SettleNow(app));
        }
        std::vector<std::string> said;
        for (std::size_t i = console; i < qel::ConsoleEntries().size(); ++i)
            if (qel::ConsoleEntries()[i].text.find("recovery copy") != std::string::npos)
                said.push_back(qel::ConsoleEntries()[i].text);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], editor.recovery.keeper.FailureText());

        // Once the disk takes it again the next try writes the copy, with no edit.
        c.allow();
        now += editor.IdleWaitSeconds();
        ASSERT_TRUE(app.WaitForFrame(0.0));
        app.RunFrame();
        EXPECT_EQ(Copy(editor).sceneText, editor.document.PrintLevel());
        ASSERT_TRUE(SettleNow(app));
        EXPECT_TRUE(editor.recovery.keeper.FailureText().empty());
        EXPECT_EQ(editor.IdleWaitSeconds(), qel::kWaitForEvents);
    }
}

TEST_F(EditorRecovery, ACopyOfAnyFileButALevelOfThisProjectIsRecoveredAsALevelNeverSaved)
{
    // Someone else's file, which a planted copy names.
    const fs::path victim = dir / "outside" / "Victim.qel";
    fs::create_directories(victim.parent_path());
    ASSERT_TRUE(qel::SaveSceneFile(qel::MakeDefaultWorld(), victim.string()));
    const std::string victimBytes = ReadFile(victim);
    fs::create_symlink(victim, MainLevel().parent_path() / "Link.qel");
    qel::World planted = qel::MakeDefaultWorld();
    planted.EditEntityAt(0).name = "Planted";
    const std::string plantedText = qel::SceneToJson(planted);
    const std::string canonicalVictim = qel::CanonicalPath(victim).string();
    const std::string link = (MainLevel().parent_path() / "Link.qel").string();
    const std::string outsideLine =
        "This file lies outside the project: Recover opens the changes as a level never saved, and Save asks where "
        "to save them.";
    const struct
    {
        std::string level;  // as the copy's record names it
        std::string shown;  // in the offer
        std::string warning;
    } cases[] = {
        {"../../outside/Victim.qel", "../../outside/Victim.qel", outsideLine},
        {canonicalVictim, canonicalVictim, outsideLine},
        {link, link, outsideLine},
        {qel::CanonicalPath(Project()).string() + "/Scripts/Victim.qel", "Scripts/Victim.qel",
         "This is not a level file of this project: Recover opens the changes as a level never saved, and Save asks "
         "where to save them."},
    };
    EditorScene& editor = Start();
    const std::string project = editor.project.projectFolder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        qel::RecoveryRecord record;
        record.level = c.level;
        record.time = 1765000000;
        record.pid = 1;
        fs::create_directories(Folder());
        WriteFile(Folder() / "editor-21.qelrecovery", qel::RecoveryHeader(record, plantedText) + plantedText);
        editor.recovery.OfferRecovery(std::nullopt);
        ASSERT_EQ(editor.recovery.recoveryOffers.size(), 1u);
        const qel::OrphanedCopy& offer = editor.recovery.recoveryOffers[0];
        const std::vector<std::string> lines = qel::RecoveryOfferLines(offer, editor.project.projectFolder);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "The editor ended before the changes to " + c.shown +
                                " were saved. A copy of them was kept.");
        EXPECT_EQ(lines[2], "The copy holds " + std::to_string(planted.entities.size()) + " objects.");
        EXPECT_EQ(qel::RecoveryNotInProjectLine(offer, editor.project.projectFolder), c.warning);
        harness.Frames(1);
        EXPECT_TRUE(PopupShown(kRecoverTitle));

        editor.recovery.AnswerRecovery(true);
        harness.Frames(1);
        EXPECT_EQ(editor.document.PrintLevel(), plantedText);
        EXPECT_TRUE(editor.document.scenePath.empty());
        EXPECT_TRUE(editor.document.dirty);
        EXPECT_EQ(editor.project.projectFolder, project);
        // Save asks where: the dialog's answer inside the project is written,
        // the file the copy named is not.
        const fs::path saved = MainLevel().parent_path() / "Saved.qel";
        const std::size_t dialogs = qel::test::StubCalls(dir / "stub-log", "zenity").size();
        DialogAnswers(saved.string());
        ASSERT_TRUE(editor.document.SaveScene(false));
        EXPECT_EQ(qel::test::StubCalls(dir / "stub-log", "zenity").size(), dialogs + 1);
        EXPECT_EQ(ReadFile(saved), plantedText);
        EXPECT_EQ(ReadFile(victim), victimBytes);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(editor.document.scenePath, saved.string());
        harness.Frames(1);
        editor.recovery.keeper.Wait();
        EXPECT_TRUE(NoCopies(Folder()));
        fs::remove(saved);
    }
    EXPECT_FALSE(fs::exists("../../outside/Victim.qel"));
}

// ---- The real editor, killed -------------------------------------------------------

// The editor running as a program on the fixture's project until it is
// killed, with a level object selected by the start-up hook.
class RunningEditor
{
public:
    RunningEditor(const fs::path& project, const std::string& select, const std::string& display)
        : m_Display("DISPLAY=" + display)
    {
        WriteFile(m_Run.Cwd() / "qel_settings.ini", "show_welcome=0\n");
        m_Run.Env("QEL_PROJECT", project.string()).Env("QEL_TEST_SELECT", select).Env("DISPLAY", display);
        m_Run.Arg("--editor").Arg("--size").Arg("1280x720");
        m_Thread = std::thread([this] {
            m_Result = m_Run.Run(kRunSeconds);
            m_Ended = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
        while (m_Pid == 0 && std::chrono::steady_clock::now() < until) {
            const qel::ProcessResult children =
                qel::RunProcess({"pgrep", "-n", "-x", "-P", std::to_string(::getpid()), "QelEngine"}, true);
            m_Pid = std::atoi(children.output.c_str());
            if (m_Pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const qel::ProcessResult found =
            qel::RunProcess({"env", m_Display, "timeout", std::to_string(kWaitSeconds), "xdotool", "search", "--sync", "--onlyvisible", "--all", "--pid",
                             std::to_string(m_Pid), "--name", "Qel"},
                            true);
        m_Window = found.output.substr(0, found.output.find('\n'));
    }
    ~RunningEditor()
    {
        Kill();
        m_Thread.join();
    }
    RunningEditor(const RunningEditor&) = delete;
    RunningEditor& operator=(const RunningEditor&) = delete;

    bool Ok() const { return m_Pid > 0 && !m_Window.empty(); }
    // Polls `done` until it holds; false once the editor ended first (its
    // run has a time limit of its own).
    bool WaitFor(const std::function<bool()>& done) const
    {
        while (!done()) {
            if (m_Ended) return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    pid_t Pid() const { return m_Pid; }
    // A shortcut: the window gets the focus, then the keys, held long enough
    // that a slow frame sees them down.
    void Keys(const std::string& chord) const
    {
        qel::RunProcess({"env", m_Display, "xdotool", "windowfocus", "--sync", m_Window, "keydown", chord, "sleep", "0.5", "keyup", chord});
    }
    void Kill()
    {
        if (m_Pid > 0) ::kill(m_Pid, SIGKILL);
    }

private:
    static constexpr int kRunSeconds = 240;
    static constexpr int kWaitSeconds = 60;
    std::string m_Display;  // "DISPLAY=:N" for the program and xdotool
    qel::test::ProgramRun m_Run;
    qel::test::RunResult m_Result;
    std::thread m_Thread;
    std::atomic<bool> m_Ended{false};
    pid_t m_Pid = 0;
    std::string m_Window;
};

// The newest copy written by that editor, whole, once its text passes the
// test; nothing when the editor ended first.
std::optional<std::string> WaitForCopy(const fs::path& folder, const RunningEditor& editor,
                                       const std::function<bool(const qel::World&)>& wanted)
{
    std::optional<std::string> found;
    editor.WaitFor([&] {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() != ".qelrecovery") continue;
            const qel::RecoveryRead read = qel::ParseRecoveryCopy(ReadFile(it->path()));
            qel::World world;
            if (read.status == qel::RecoveryReadStatus::Ok && read.record.pid == editor.Pid() &&
                qel::SceneFromJson(world, read.sceneText, nullptr) && wanted(world))
                found = read.sceneText;
        }
        return found.has_value();
    });
    return found;
}

TEST_F(EditorRecovery, TheRealEditorKilledWhileEditingLosesNoMoreThanItsLastChange)
{
    // The program on a display of its own: on a shared one another test's
    // window that opens takes the focus and the keys. The editors started
    // in this process stay on the shared one, which outlives them.
    const std::string shared = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    const qel::test::PrivateDisplay display;
    const std::string own = std::getenv("DISPLAY");
    env.Set("DISPLAY", shared);
    qel::World level = qel::MakeDefaultWorld();
    const std::string picked = "Crate";
    ASSERT_TRUE(qel::SaveSceneFile(level, MainLevel().string()));
    const std::size_t before = level.entities.size();
    std::mt19937 random(std::random_device{}());

    // The first editor copies each change; a save takes the copy and writes
    // the same bytes.
    std::string copied;
    {
        RunningEditor first(Project(), picked, own);
        ASSERT_TRUE(first.Ok());
        first.Keys("ctrl+d");
        const auto one = WaitForCopy(Folder(), first, [&](const qel::World& w) {
            return w.entities.size() == before + 1;
        });
        ASSERT_TRUE(one) << "no copy of the duplicate";
        first.Keys("ctrl+s");
        EXPECT_TRUE(first.WaitFor([&] { return ReadFile(MainLevel()) == *one; }));
        const auto secondPress = std::chrono::steady_clock::now();
        first.Keys("ctrl+d");
        const auto two = WaitForCopy(Folder(), first, [&](const qel::World& w) {
            return w.entities.size() == before + 2;
        });
        ASSERT_TRUE(two) << "no copy of the second duplicate";
        // One more 1.3 s after it, inside the copy gap, then no input: the
        // resting editor wakes when its copy falls due.
        std::this_thread::sleep_until(secondPress + std::chrono::milliseconds(1300));
        first.Keys("ctrl+d");
        const auto three = WaitForCopy(Folder(), first, [&](const qel::World& w) {
            return w.entities.size() == before + 3;
        });
        ASSERT_TRUE(three) << "no copy of the duplicate made inside the copy gap";
        copied = *three;

        // A second editor on the project takes nothing of the first one's.
        EditorScene& second = Start();
        EXPECT_TRUE(second.recovery.recoveryOffers.empty());
        harness.Stop();

        // One more change, and the kill at a random moment after it: the
        // copy is the change before it or this one, never half of either.
        first.Keys("Delete");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
        first.Kill();
    }
    std::string last;
    std::error_code ec;
    for (fs::directory_iterator it(Folder(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".qelrecovery") last = ReadFile(it->path());
    const qel::RecoveryRead read = qel::ParseRecoveryCopy(last);
    ASSERT_EQ(read.status, qel::RecoveryReadStatus::Ok) << "the copy left by the kill is not whole";
    qel::World killed;
    ASSERT_TRUE(qel::SceneFromJson(killed, read.sceneText, nullptr));
    const std::size_t count = killed.entities.size();
    EXPECT_TRUE(read.sceneText == copied || count == before + 2) << count;

    // Started again, the editor offers it; Recover brings it back unsaved and
    // a save writes exactly that text.
    EditorScene& again = Start();
    ASSERT_EQ(again.recovery.recoveryOffers.size(), 1u);
    EXPECT_FALSE(again.recovery.recoveryOffers[0].changedOnDisk);
    again.recovery.AnswerRecovery(true);
    EXPECT_TRUE(again.document.dirty);
    EXPECT_EQ(again.document.PrintLevel(), read.sceneText);
    ASSERT_TRUE(again.document.SaveScene(false));
    EXPECT_EQ(ReadFile(MainLevel()), read.sceneText);
}

} // namespace
