// The recovery copy of the level being edited and the copies of killed
// editors on offer: when the copy is handed to its thread (RecoveryKeeper.h
// keeps its schedule), and the "Recover unsaved changes?" popup that offers
// the others one at a time.
#pragma once

#include "content/RecoveryFile.h"
#include "editor/EditorContext.h"
#include "editor/RecoveryKeeper.h"

#include <optional>
#include <string>
#include <vector>

namespace qel {

class EditorRecovery
{
public:
    explicit EditorRecovery(const EditorContext& context) : ctx(context) {}

    // Each frame: hands the level's text to the copier while it has changes
    // not yet copied (not during Play), at most once per copy gap; the copy
    // goes once the level has no unsaved changes.
    void KeepRecoveryCopy();
    // Seconds until a change not yet copied falls due (0 when it is due,
    // kWaitForEvents when none waits): a resting editor wakes for it.
    double RecoveryCopyDueIn() const;
    // Play holds the copy back until Stop: the edits before it go now.
    void CopyBeforePlay();
    // Finds the copies of editors that no longer run (with a level given,
    // only that level's), reports the damaged ones and offers the others.
    void OfferRecovery(const std::optional<std::string>& level);
    // The "Recover unsaved changes?" popup's answer for the first offer.
    void AnswerRecovery(bool recover);
    void DrawRecoveryPopup();

    // The recovery copy and when it is written.
    RecoveryKeeper keeper;
    // Copies of editors that were killed, offered one at a time.
    std::vector<OrphanedCopy> recoveryOffers;

private:
    // What the recovery copy's schedule looks at of the level now.
    RecoveryKeeper::Level RecoveryLevel() const;
    // Hands the text to the copier unless it is the text last handed over.
    void WriteRecoveryCopy(const std::string& text, double now, bool live = false);
    // The recovered level takes the open one's place.
    void Recover(OrphanedCopy& offer);

    EditorContext ctx;
};

}  // namespace qel
