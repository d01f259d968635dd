// The keyboard queries: the wait for a field's caret ends right past the
// step where Dear ImGui 1.86 shows or hides it, never before.
#include "core/ImGuiCompat.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace {

// 1.86's own rule for a caret on show, by its field's blink clock.
bool CaretShown(float clock) { return clock <= 0.0f || std::fmod(clock, 1.2f) <= 0.8f; }

TEST(CaretBlink, TheWaitEndsJustPastTheStepWhereTheCaretShowsOrHides)
{
    qel::test::ImGuiContextScope context;
    ImGui::GetIO().ConfigInputTextCursorBlink = true;
    // Just typed (the clock starts below zero), shown, hidden, shown again.
    for (const float clock : {-0.3f, 0.0f, 0.5f, 0.79f, 0.9f, 1.19f, 1.3f, 5.0f}) {
        GImGui->InputTextState.CursorAnim = clock;
        const double wait = qel::compat::SecondsToCaretBlink();
        const float at = clock + static_cast<float>(wait);
        EXPECT_NE(CaretShown(at), CaretShown(clock)) << clock;
        EXPECT_EQ(CaretShown(clock + static_cast<float>(wait) - 0.02f), CaretShown(clock)) << clock;
    }
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    EXPECT_TRUE(std::isinf(qel::compat::SecondsToCaretBlink()));
}

} // namespace
