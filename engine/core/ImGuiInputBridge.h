// The bridge from the input queue to Dear ImGui 1.86, which reads key and
// button state once per frame and has no queue of its own: the frame the
// queue delivers fed to it, key repeats and editing keys as the window
// system made them, and pastes fitted to the field that takes them.
#pragma once

#include "core/Input.h"

#include <cstddef>
#include <string>

namespace qel::compat {

// ---- Text fields -----------------------------------------------------------
// 1.86 is built with 16-bit characters: it turns a character outside the
// Basic Multilingual Plane into U+FFFD. Such characters are never typed or
// pasted into a field; this counts the ones refused since the start.
int RefusedCharacters();
// A paste reads the clipboard cut to what fits in the field that takes it,
// at a character boundary and without the characters a field drops (1.86
// refuses a paste that does not fit whole, and loses the selection it
// replaces). Call once after the GLFW backend is set up.
void FitPastesToFields();
// The text that fits in `room` bytes: whole characters that a single-line
// field keeps (no control, format or bidirectional characters, no line
// separators, non-characters or private-use characters, nothing beyond 16
// bits; `refused` counts those beyond), in order, up to `room`.
std::string FitPaste(const char* text, std::size_t room, int* refused = nullptr);

// ---- Input -----------------------------------------------------------------
// 1.86 has no input queue: it reads key and button state once per frame. The
// frame the input queue delivers replaces what the GLFW backend's new frame
// read: keys (by GLFW code), modifiers, buttons, the characters (in place of
// those the backend took at poll time), and the pointer while the frame
// replays an earlier moment. 1.86 also times a double-click by its own
// frames; a press here is a repeat of the one before when the two events lie
// within io.MouseDoubleClickTime and io.MouseDoubleClickMaxDist of each
// other, however slow the frames between them. Call between the backend's
// new frame and ImGui::NewFrame. Key repeats are the window system's: 1.86's
// own, timed by frames, are off.
void FeedInputFrame(const InputFrame& frame);
// 1.86's text field takes one editing key a frame: the frame's editing keys
// are applied to the field being edited in order here, as its own key
// handling would, and kept from it. Call after FeedInputFrame and before
// ImGui::NewFrame.
void ApplyEditingKeys(const InputFrame& frame);
// Each key the frame repeats reads as repeated once to IsKeyPressed with
// repeat (never as a new press); an editing key applied to the field reads
// as neither. Call right after ImGui::NewFrame.
void FeedKeyRepeats(const InputFrame& frame);

} // namespace qel::compat
