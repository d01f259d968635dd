// The editor's rest rule over every wake cause of its own, and the
// viewport's redraw rule: a picture is drawn only when it is missing or
// could differ from the last.
#include "editor/EditorLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using qel::EditorWakeCauses;
using qel::kWaitForEvents;
using qel::ViewportPicture;
using qel::ViewportPictureKey;

TEST(EditorLoop, RestsUntilACauseWakesIt)
{
    struct Case
    {
        const char* what;
        std::function<void(EditorWakeCauses&)> set;
        double wait;
    };
    const Case cases[] = {
        {"nothing", [](EditorWakeCauses&) {}, kWaitForEvents},
        {"playing", [](EditorWakeCauses& c) { c.playing = true; }, 0.0},
        {"a test Play waits", [](EditorWakeCauses& c) { c.testPlayPending = true; }, 0.0},
        {"the start-up import waits", [](EditorWakeCauses& c) { c.hookImportWaiting = true; }, 0.0},
        {"flying", [](EditorWakeCauses& c) { c.flying = true; }, 0.0},
        {"dragging", [](EditorWakeCauses& c) { c.dragging = true; }, 0.0},
        {"the selection's particles stream", [](EditorWakeCauses& c) { c.particlesPreviewing = true; }, 0.0},
        {"an undo check", [](EditorWakeCauses& c) { c.recording = true; }, 0.0},
        {"the viewport resized", [](EditorWakeCauses& c) { c.viewportResized = true; }, 0.0},
        {"the viewport outdated", [](EditorWakeCauses& c) { c.viewportOutdated = true; }, 0.0},
        {"a level opens, out of sight too",
         [](EditorWakeCauses& c) {
             c.levelOpening = true;
             c.outOfSight = true;
         },
         0.0},
        {"a job in sight", [](EditorWakeCauses& c) { c.jobRunning = true; }, 0.0},
        {"a job out of sight",
         [](EditorWakeCauses& c) {
             c.jobRunning = true;
             c.outOfSight = true;
         },
         qel::kHiddenJobFrameSeconds},
        {"a job out of sight with a copy due sooner",
         [](EditorWakeCauses& c) {
             c.jobRunning = true;
             c.outOfSight = true;
             c.copyDueIn = 0.1;
         },
         0.1},
        {"a caret blinks",
         [](EditorWakeCauses& c) {
             c.textFieldHasKeyboard = true;
             c.caretBlinkIn = 0.4;
         },
         0.4},
        {"a caret nobody sees",
         [](EditorWakeCauses& c) {
             c.textFieldHasKeyboard = true;
             c.caretBlinkIn = 0.4;
             c.outOfSight = true;
         },
         kWaitForEvents},
        {"a copy falls due", [](EditorWakeCauses& c) { c.copyDueIn = 3.0; }, 3.0},
    };
    for (const Case& c : cases) {
        EditorWakeCauses causes;
        c.set(causes);
        EXPECT_EQ(qel::EditorRestSeconds(causes), c.wait) << c.what;
    }
}

ViewportPictureKey KeyAt(float x)
{
    ViewportPictureKey key;
    key.camera.position.x = x;
    key.size = {640.0f, 480.0f};
    return key;
}

TEST(EditorLoop, TheViewportDrawsOnlyWhenItsPictureCouldDiffer)
{
    ViewportPicture picture;
    // No picture yet: drawn whatever the key.
    EXPECT_TRUE(picture.TakeFrame(KeyAt(0.0f), false, false, false));
    EXPECT_FALSE(picture.TakeFrame(KeyAt(0.0f), true, false, false));
    EXPECT_TRUE(picture.TakeFrame(KeyAt(1.0f), true, false, false));
    // Play draws every frame.
    EXPECT_TRUE(picture.TakeFrame(KeyAt(1.0f), true, false, true));
    // A change of the level: the asked frames draw, then the key rules again.
    picture.DrawAgain(2);
    picture.DrawAgain(1);  // never fewer than asked before
    EXPECT_TRUE(picture.TakeFrame(KeyAt(1.0f), true, false, false));
    EXPECT_TRUE(picture.TakeFrame(KeyAt(1.0f), true, false, false));
    EXPECT_FALSE(picture.TakeFrame(KeyAt(1.0f), true, false, false));
    EXPECT_EQ(picture.Draws(), 5u);
}

TEST(EditorLoop, AJobsPopupHoldsThePictureUntilSomethingLands)
{
    ViewportPicture picture;
    ASSERT_TRUE(picture.TakeFrame(KeyAt(0.0f), true, false, false));
    // Behind the popup a moved camera or an asked frame draws nothing.
    picture.DrawAgain(1);
    EXPECT_TRUE(picture.Held(true, false));
    EXPECT_FALSE(picture.TakeFrame(KeyAt(5.0f), true, true, false));
    // Held or not, a target without a picture is drawn.
    EXPECT_TRUE(picture.TakeFrame(KeyAt(5.0f), false, true, false));
    // A file of the batch landed: drawn once, then held again.
    picture.MarkOutdated();
    EXPECT_FALSE(picture.Held(true, false));
    EXPECT_TRUE(picture.TakeFrame(KeyAt(5.0f), true, true, false));
    EXPECT_FALSE(picture.Outdated());
    EXPECT_FALSE(picture.TakeFrame(KeyAt(6.0f), true, true, false));
    // Play is never held.
    EXPECT_FALSE(picture.Held(true, true));
}

} // namespace
