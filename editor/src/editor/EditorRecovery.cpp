// The recovery copy of the level being edited: handed to its thread while
// the level has unsaved changes (a resting editor wakes when one falls due,
// a refused write is said and tried again), gone once it has none; at
// start-up and when a level opens, the copies of editors that were killed
// are offered in the "Recover unsaved changes?" popup.
#include "editor/EditorScene.h"

#include "core/EventWait.h"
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

void EditorScene::KeepRecoveryCopy()
{
    recovery.NoteOutcome(projectFolder);
    // The level being played is not the one edited: the copy from before stays.
    if (playing) return;
    const double now = recovery.Now();
    // A value a held field or slider applied is on screen before its undo
    // step: the level is printed to see, at most once per copy gap.
    std::string live;
    if (recovery.TakeLiveCheck(RecoveryLevel(), now)) {
        live = PrintLevel();
        if (live != lastSnapshot) dirty = true;
        else if (!recovery.CopyIsLive()) live.clear();
        if (live.empty()) recovery.PostponeLiveCheck(now);
    }
    if (!dirty) {
        recovery.Drop();
        return;
    }
    if (!live.empty()) WriteRecoveryCopy(live, now, live != lastSnapshot);
    else if (now >= recovery.DueTime(RecoveryLevel())) WriteRecoveryCopy(lastSnapshot, now);
}

double EditorScene::RecoveryCopyDueIn() const { return recovery.DueIn(RecoveryLevel()); }

void EditorScene::CopyBeforePlay()
{
    // An edit of the frame that started Play has no undo step yet.
    const bool unrecorded = playSnapshot != lastSnapshot;
    if (!unrecorded && recovery.DueTime(RecoveryLevel()) == kWaitForEvents) return;
    dirty = true;
    WriteRecoveryCopy(playSnapshot, recovery.Now());
}

bool EditorScene::Held() const { return viewportPanel.dragging || ImGui::IsAnyItemActive(); }

RecoveryKeeper::Level EditorScene::RecoveryLevel() const
{
    return {playing, dirty, Held(), history.Generation()};
}

void EditorScene::WriteRecoveryCopy(const std::string& text, double now, bool live)
{
    recovery.Write(text, now, RecoveryLevel(), projectFolder, scenePath, levelFileStamp, live);
}

void EditorScene::OfferRecovery(const std::optional<std::string>& level)
{
    RecoveryScan scan = FindOrphanedCopies(projectFolder, level);
    for (const DamagedCopy& damaged : scan.damaged) ShowError("Recovery copy", damaged.message);
    for (OrphanedCopy& copy : scan.orphaned) recoveryOffers.push_back(std::move(copy));
}

void EditorScene::AnswerRecovery(bool recover)
{
    OrphanedCopy offer = std::move(recoveryOffers.front());
    recoveryOffers.erase(recoveryOffers.begin());
    if (!recover) {
        if (!DiscardRecoveryCopy(offer))
            ShowError("Recovery copy", "The recovery copy of " + RecoveryLevelName(offer.record) +
                                           " could not be renamed and stays as " + offer.claim->Copy().u8string() +
                                           ".");
        return;
    }
    World recovered;
    // Checked when it was found; the text has not changed since.
    SceneFromJson(recovered, offer.sceneText, nullptr);
    world = std::move(recovered);
    // A copy of any file but a level of this project is a level never
    // saved: the next Save asks where, and no Save writes where it points.
    scenePath = offer.levelOfProject ? offer.record.level : std::string();
    levelFileStamp = offer.levelOfProject ? offer.record.levelFile : LevelFileStamp{};
    selectedId = 0;
    if (!scenePath.empty()) SetProjectFromScene(scenePath);
    ResetUndoHistory();
    dirty = true;
    // The copy is this editor's now, rewritten at the next frame; the other
    // offers wait for the next start, their locks let go.
    recovery.Adopt(std::move(offer.claim), projectFolder);
    recoveryOffers.clear();
}

void EditorScene::DrawRecoveryPopup()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("Recover unsaved changes?", nullptr, kRecoveryWidth * u)) return;
    const OrphanedCopy& offer = recoveryOffers.front();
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
