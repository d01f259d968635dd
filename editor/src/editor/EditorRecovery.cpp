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

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

namespace qel {

namespace {

// A change reaches the copier at most this long after the copy before it,
// so a copy is never more than this plus one write behind the level.
constexpr double kRecoveryCopyGap = 2.0;  // seconds
// A copy the disk refused is tried again this often until one is written.
constexpr double kRecoveryRetrySeconds = 5.0;
constexpr float kRecoveryWidth = 460.0f;  // in u
constexpr float kRecoveryButtonWidth = 120.0f;  // in u

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void EditorScene::KeepRecoveryCopy()
{
    NoteCopyOutcome();
    // The level being played is not the one edited: the copy from before stays.
    if (playing) return;
    const double now = RecoveryNow();
    // A value a held field or slider applied is on screen before its undo
    // step: the level is printed to see, at most once per copy gap.
    std::string live;
    if (LiveChangeUnchecked() && now >= nextCopyTime) {
        liveChangeUnchecked = false;
        live = PrintLevel();
        if (live != lastSnapshot) dirty = true;
        else if (!copyIsLive) live.clear();
        if (live.empty()) nextCopyTime = now + kRecoveryCopyGap;
    }
    if (!dirty) {
        if (copyKept) recovery.Remove();
        copyKept = false;
        copyFailed = false;
        copyFailureText.clear();
        return;
    }
    if (!live.empty()) {
        WriteRecoveryCopy(live, now);
        copyIsLive = live != lastSnapshot;
    } else if (now >= CopyDueTime()) {
        WriteRecoveryCopy(lastSnapshot, now);
    }
}

double EditorScene::RecoveryCopyDueIn() const
{
    const double due = std::min(CopyDueTime(), LiveChangeUnchecked() ? nextCopyTime : kWaitForEvents);
    if (due == kWaitForEvents) return kWaitForEvents;
    return std::max(0.0, due - RecoveryNow());
}

void EditorScene::CopyBeforePlay()
{
    // An edit of the frame that started Play has no undo step yet.
    const bool unrecorded = playSnapshot != lastSnapshot;
    if (!unrecorded && CopyDueTime() == kWaitForEvents) return;
    dirty = true;
    WriteRecoveryCopy(playSnapshot, RecoveryNow());
}

double EditorScene::RecoveryNow() const { return recoveryClock ? recoveryClock() : SteadySeconds(); }

double EditorScene::CopyDueTime() const
{
    // A live value let go without a step (Esc in its field) leaves the copy ahead.
    const bool behind = copiedGeneration != snapshotGeneration || copyFailed || (copyIsLive && !Held());
    if (playing || !dirty || !behind) return kWaitForEvents;
    // The first change after a copy went is copied at once.
    return copyKept || copyFailed ? nextCopyTime : 0.0;
}

bool EditorScene::Held() const { return dragging || ImGui::IsAnyItemActive(); }

bool EditorScene::LiveChangeUnchecked() const { return !playing && liveChangeUnchecked && Held(); }

void EditorScene::WriteRecoveryCopy(const std::string& text, double now)
{
    copiedGeneration = snapshotGeneration;
    copyIsLive = false;
    nextCopyTime = now + kRecoveryCopyGap;
    const std::size_t hash = std::hash<std::string>()(text);
    // A field's live value becomes its undo step on release: the same text again.
    if (copyKept && !copyFailed && hash == copiedTextHash) return;
    RecoveryRecord record;
    if (!scenePath.empty()) record.level = CanonicalPath(std::filesystem::u8path(scenePath)).u8string();
    record.levelFile = levelFileStamp;
    recovery.Write(projectFolder, std::move(record), text);
    copiedTextHash = hash;
    copyKept = true;
    copyFailed = false;
}

void EditorScene::NoteCopyOutcome()
{
    const RecoveryCopier::Failures failures = recovery.WriteFailures();
    if (failures.reason.empty()) {
        copyFailureText.clear();
        return;
    }
    if (failures.count == copyFailuresSeen) return;
    copyFailuresSeen = failures.count;
    copyFailed = true;
    nextCopyTime = RecoveryNow() + kRecoveryRetrySeconds;
    if (!copyFailureText.empty()) return;
    copyFailureText = "The recovery copy could not be written in " + projectFolder + ": " + failures.reason +
                      ". It is tried again every " + std::to_string(static_cast<int>(kRecoveryRetrySeconds)) +
                      " s.";
    ConsoleLog(kConsoleWarning, copyFailureText);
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
    copyKept = true;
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
