// The recovery copy of the level being edited: handed to its thread while
// the level has unsaved changes (a resting editor wakes when one falls due,
// a refused write is said and tried again), gone once it has none; at
// start-up and when a level opens, the copies of editors that were killed
// are offered in the "Recover unsaved changes?" popup.
#include "editor/EditorRecovery.h"

#include "core/EventWait.h"
#include "editor/EditorScene.h"
#include "editor/EditorText.h"
#include "editor/EditorWidgets.h"
#include "gameplay/ConsoleLog.h"
#include "world/ProjectFiles.h"
#include "world/SceneFile.h"

#include <imgui.h>

#include <utility>

namespace qel {

namespace {

constexpr float kRecoveryWidth = 460.0f;  // in u
constexpr float kRecoveryButtonWidth = 120.0f;  // in u

} // namespace

// ---- The copy ------------------------------------------------------------------

void EditorRecovery::KeepRecoveryCopy()
{
    keeper.NoteOutcome(ctx.editor.project.projectFolder);
    // The level being played is not the one edited: the copy from before stays.
    if (ctx.editor.playMode.playing) return;
    LevelDocument& document = ctx.editor.document;
    bool& dirty = document.dirty;
    const std::string& lastSnapshot = document.lastSnapshot;
    const double now = keeper.Now();
    // A value a held field or slider applied is on screen before its undo
    // step: the level is printed to see, at most once per copy gap.
    std::string live;
    if (keeper.TakeLiveCheck(RecoveryLevel(), now)) {
        live = document.PrintLevel();
        if (live != lastSnapshot) dirty = true;
        else if (!keeper.CopyIsLive()) live.clear();
        if (live.empty()) keeper.PostponeLiveCheck(now);
    }
    if (!dirty) {
        keeper.Drop();
        return;
    }
    if (!live.empty()) WriteRecoveryCopy(live, now, live != lastSnapshot);
    else if (now >= keeper.DueTime(RecoveryLevel())) WriteRecoveryCopy(lastSnapshot, now);
}

double EditorRecovery::RecoveryCopyDueIn() const { return keeper.DueIn(RecoveryLevel()); }

void EditorRecovery::CopyBeforePlay()
{
    // An edit of the frame that started Play has no undo step yet.
    const std::string& playSnapshot = ctx.editor.playMode.playSnapshot;
    const bool unrecorded = playSnapshot != ctx.editor.document.lastSnapshot;
    if (!unrecorded && keeper.DueTime(RecoveryLevel()) == kWaitForEvents) return;
    ctx.editor.document.dirty = true;
    WriteRecoveryCopy(playSnapshot, keeper.Now());
}

RecoveryKeeper::Level EditorRecovery::RecoveryLevel() const
{
    const EditorScene& editor = ctx.editor;
    return {editor.playMode.playing, editor.document.dirty, editor.Held(), editor.document.history.Generation()};
}

void EditorRecovery::WriteRecoveryCopy(const std::string& text, double now, bool live)
{
    const LevelDocument& document = ctx.editor.document;
    keeper.Write(text, now, RecoveryLevel(), ctx.editor.project.projectFolder, document.scenePath,
                 document.levelFileStamp, live);
}

// ---- Offers --------------------------------------------------------------------

void EditorRecovery::OfferRecovery(const std::optional<std::string>& level)
{
    RecoveryScan scan = FindOrphanedCopies(ctx.editor.project.projectFolder, level);
    for (const DamagedCopy& damaged : scan.damaged) ctx.editor.popups.ShowError("Recovery copy", damaged.message);
    for (OrphanedCopy& copy : scan.orphaned) recoveryOffers.push_back(std::move(copy));
}

void EditorRecovery::AnswerRecovery(bool recover)
{
    OrphanedCopy offer = std::move(recoveryOffers.front());
    recoveryOffers.erase(recoveryOffers.begin());
    if (recover) {
        Recover(offer);
        return;
    }
    if (!DiscardRecoveryCopy(offer))
        ctx.editor.popups.ShowError("Recovery copy", "The recovery copy of " + RecoveryLevelName(offer.record) +
                                                         " could not be renamed and stays as " +
                                                         offer.claim->Copy().u8string() + ".");
}

void EditorRecovery::Recover(OrphanedCopy& offer)
{
    World recovered;
    // Checked when it was found; the text has not changed since.
    SceneFromJson(recovered, offer.sceneText, nullptr);
    ctx.world = std::move(recovered);
    // A copy of any file but a level of this project is a level never
    // saved: the next Save asks where, and no Save writes where it points.
    LevelDocument& document = ctx.editor.document;
    document.scenePath = offer.levelOfProject ? offer.record.level : std::string();
    document.levelFileStamp = offer.levelOfProject ? offer.record.levelFile : LevelFileStamp{};
    ctx.selectedId = 0;
    if (!document.scenePath.empty()) ctx.editor.project.SetProjectFromScene(document.scenePath);
    document.ResetUndoHistory();
    document.dirty = true;
    // The copy is this editor's now, rewritten at the next frame; the other
    // offers wait for the next start, their locks let go.
    keeper.Adopt(std::move(offer.claim), ctx.editor.project.projectFolder);
    recoveryOffers.clear();
}

// ---- Popup ---------------------------------------------------------------------

void EditorRecovery::DrawRecoveryPopup()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("Recover unsaved changes?", nullptr, kRecoveryWidth * u)) return;
    const OrphanedCopy& offer = recoveryOffers.front();
    const std::string& projectFolder = ctx.editor.project.projectFolder;
    for (const std::string& line : RecoveryOfferLines(offer, projectFolder)) ImGui::TextWrapped("%s", line.c_str());
    if (offer.changedOnDisk)
        ImGui::TextColored(editor::kTipColor, "%s", RecoveryChangedOnDiskLine(offer.record).c_str());
    const std::string elsewhere = RecoveryNotInProjectLine(offer, projectFolder);
    if (!elsewhere.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, editor::kTipColor);
        ImGui::TextWrapped("%s", elsewhere.c_str());
        ImGui::PopStyleColor();
    }
    if (recoveryOffers.size() > 1)
        ImGui::TextWrapped("%s", RecoveryMoreCopiesLine(recoveryOffers.size() - 1).c_str());
    ImGui::Spacing();
    const ImVec2 size(kRecoveryButtonWidth * u, 0.0f);
    const bool recover = editor::ColoredButton("Recover", editor::kPrimaryColor, size);
    ImGui::SameLine();
    const bool discard = ImGui::Button("Discard", size);
    if (recover || discard) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (recover || discard) AnswerRecovery(recover);
}

} // namespace qel
