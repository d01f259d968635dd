// The bridge from the input queue to Dear ImGui 1.86: each frame's keys,
// buttons, pointer, characters, wheel, key repeats and editing keys fed to
// its once-per-frame state, and pastes fitted to the field that takes them.
#include "core/ImGuiInputBridge.h"

#include "core/ImGuiCompat.h"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace qel::compat {

namespace {

// Seconds a key is held before 1.86 repeats it; small enough that half a
// quick frame's time still moves a float past it.
constexpr float kRepeatMark = 100.0f;

} // namespace

// ---- Text fields -------------------------------------------------------------

namespace {

int g_RefusedCharacters = 0;
const char* (*g_ReadClipboard)(void*) = nullptr;

// A name, a script path or a property holds printable text on one line:
// no control character (C0, DEL, C1), no line or paragraph separator, no
// non-character, no private-use character, and no bidirectional control
// or mark, which would show a name reversed or out of order.
bool FieldKeeps(unsigned int c)
{
    struct Range
    {
        unsigned int first;
        unsigned int last;
    };
    constexpr Range kDropped[] = {
        {0x0000, 0x001F},  // C0 controls
        {0x007F, 0x009F},  // DEL and the C1 controls
        {0x061C, 0x061C},  // Arabic letter mark
        {0x200E, 0x200F},  // left-to-right and right-to-left marks
        {0x2028, 0x2029},  // line and paragraph separators
        {0x202A, 0x202E},  // embeddings, overrides and their pop
        {0x2066, 0x2069},  // isolates and their pop
        {0xE000, 0xF8FF},  // private use
        {0xFDD0, 0xFDEF},  // non-characters
        {0xFFFE, 0xFFFF},  // non-characters
    };
    // Printable ASCII, the usual case, needs no search.
    if (c >= 0x20 && c < 0x7F) return true;
    if (c > IM_UNICODE_CODEPOINT_MAX) return false;
    for (const Range& range : kDropped)
        if (c >= range.first && c <= range.last) return false;
    return true;
}

// Bytes free in the field being edited once its selection is replaced.
std::size_t FieldRoom()
{
    const ImGuiInputTextState& state = GImGui->InputTextState;
    const int from = std::min(state.Stb.select_start, state.Stb.select_end);
    const int to = std::max(state.Stb.select_start, state.Stb.select_end);
    const int selected =
        from == to ? 0 : ImTextCountUtf8BytesFromStr(state.TextW.Data + from, state.TextW.Data + to);
    const int room = state.BufCapacityA - 1 - (state.CurLenA - selected);
    return static_cast<std::size_t>(std::max(room, 0));
}

const char* ReadFittedClipboard(void* userData)
{
    const char* text = g_ReadClipboard != nullptr ? g_ReadClipboard(userData) : nullptr;
    // Only a field being edited reads the clipboard to paste into itself.
    if (text == nullptr || ImGui::GetCurrentContext() == nullptr || !TextFieldHasKeyboard()) return text;
    static std::string fitted;
    int refused = 0;
    fitted = FitPaste(text, FieldRoom(), &refused);
    g_RefusedCharacters += refused;
    return fitted.c_str();
}

} // namespace

int RefusedCharacters() { return g_RefusedCharacters; }

std::string FitPaste(const char* text, std::size_t room, int* refused)
{
    constexpr const char* kReplacement = "\xEF\xBF\xBD";
    std::string fitted;
    const char* end = text + std::strlen(text);
    for (const char* s = text; s < end;) {
        unsigned int c = 0;
        const int length = ImTextCharFromUtf8(&c, s, end);
        if (length <= 0) break;
        const char* next = s + length;
        // 1.86 decodes what it cannot hold as U+FFFD: read the code point's bytes.
        const bool wide = static_cast<unsigned char>(*s) >= 0xF0 && length == 4;
        if (wide && refused != nullptr) ++*refused;
        if (!wide && FieldKeeps(c)) {
            // A malformed sequence is pasted as the U+FFFD that 1.86 reads it as.
            const bool malformed = c == IM_UNICODE_CODEPOINT_INVALID && std::string(s, next) != kReplacement;
            const std::string character = malformed ? std::string(kReplacement) : std::string(s, next);
            if (fitted.size() + character.size() > room) break;
            fitted += character;
        }
        s = next;
    }
    return fitted;
}

void FitPastesToFields()
{
    ImGuiIO& io = ImGui::GetIO();
    g_ReadClipboard = io.GetClipboardTextFn;
    io.GetClipboardTextFn = ReadFittedClipboard;
}

void FeedInputFrame(const InputFrame& frame)
{
    ImGuiIO& io = ImGui::GetIO();
    const auto down = [&frame](int key) { return frame.keys[static_cast<std::size_t>(key)]; };
    constexpr int keyCount = std::min(kInputKeyCount, static_cast<int>(IM_ARRAYSIZE(io.KeysDown)));
    for (int key = 0; key < keyCount; ++key) io.KeysDown[key] = down(key);
    io.KeyCtrl = down(GLFW_KEY_LEFT_CONTROL) || down(GLFW_KEY_RIGHT_CONTROL);
    io.KeyShift = down(GLFW_KEY_LEFT_SHIFT) || down(GLFW_KEY_RIGHT_SHIFT);
    io.KeyAlt = down(GLFW_KEY_LEFT_ALT) || down(GLFW_KEY_RIGHT_ALT);
    io.KeySuper = down(GLFW_KEY_LEFT_SUPER) || down(GLFW_KEY_RIGHT_SUPER);
    constexpr int buttonCount = std::min(kInputButtonCount, static_cast<int>(IM_ARRAYSIZE(io.MouseDown)));
    for (int button = 0; button < buttonCount; ++button) io.MouseDown[button] = frame.buttons[static_cast<std::size_t>(button)];
    if (frame.pointerFromQueue) io.MousePos = ImVec2(frame.pointer.x, frame.pointer.y);
    io.MouseWheel = frame.scroll.y;
    io.MouseWheelH = frame.scroll.x;
    io.InputQueueCharacters.resize(0);
    for (const unsigned int c : frame.chars) {
        if (c > IM_UNICODE_CODEPOINT_MAX) ++g_RefusedCharacters;
        else io.AddInputCharacter(c);
    }
    // A key held this long reads as repeated once only where the window
    // system repeated it (FeedKeyRepeats); no repeat comes from the frames.
    io.KeyRepeatDelay = kRepeatMark;
    io.KeyRepeatRate = 0.0f;

    // NewFrame counts a press as a repeated click when its own clock, moved
    // on by DeltaTime, is within MouseDoubleClickTime of MouseClickedTime and
    // the pointer within MouseDoubleClickMaxDist of MouseClickedPos: set both
    // so that it agrees with the events.
    const double newFrameTime = ImGui::GetTime() + static_cast<double>(io.DeltaTime);
    for (int button = 0; button < buttonCount; ++button) {
        const std::size_t b = static_cast<std::size_t>(button);
        const bool pressedNow = io.MouseDown[button] && io.MouseDownDuration[button] < 0.0f;
        if (!pressedNow) continue;
        const ButtonPress& press = frame.lastPress[b];
        const ButtonPress& before = frame.pressBefore[b];
        const bool repeat = SecondsBetween(before, press) < static_cast<double>(io.MouseDoubleClickTime) &&
                            glm::distance(press.pointer, before.pointer) < io.MouseDoubleClickMaxDist;
        io.MouseClickedTime[button] = repeat ? newFrameTime : -static_cast<double>(FLT_MAX);
        io.MouseClickedPos[button] = io.MousePos;
    }
}

void ApplyEditingKeys(const InputFrame& frame)
{
    if (frame.edits.empty() || !TextFieldHasKeyboard()) return;
    // The text field's own key codes (stb_textedit's, as 1.86 defines them).
    constexpr int kLeft = 0x200000;
    constexpr int kRight = 0x200001;
    constexpr int kLineStart = 0x200004;
    constexpr int kLineEnd = 0x200005;
    constexpr int kTextStart = 0x200006;
    constexpr int kTextEnd = 0x200007;
    constexpr int kDelete = 0x200008;
    constexpr int kBackspace = 0x200009;
    constexpr int kWordLeft = 0x20000C;
    constexpr int kWordRight = 0x20000D;
    constexpr int kShift = 0x400000;
    const auto down = [&frame](int key) { return frame.keys[static_cast<std::size_t>(key)]; };
    const bool ctrl = down(GLFW_KEY_LEFT_CONTROL) || down(GLFW_KEY_RIGHT_CONTROL);
    const int shift = down(GLFW_KEY_LEFT_SHIFT) || down(GLFW_KEY_RIGHT_SHIFT) ? kShift : 0;
    ImGuiInputTextState& state = GImGui->InputTextState;
    for (const int key : frame.edits) {
        switch (key) {
        case GLFW_KEY_LEFT: state.OnKeyPressed((ctrl ? kWordLeft : kLeft) | shift); break;
        case GLFW_KEY_RIGHT: state.OnKeyPressed((ctrl ? kWordRight : kRight) | shift); break;
        case GLFW_KEY_HOME: state.OnKeyPressed((ctrl ? kTextStart : kLineStart) | shift); break;
        case GLFW_KEY_END: state.OnKeyPressed((ctrl ? kTextEnd : kLineEnd) | shift); break;
        case GLFW_KEY_DELETE: state.OnKeyPressed(kDelete | shift); break;
        case GLFW_KEY_BACKSPACE:
            // Ctrl+Backspace takes the word before the cursor.
            if (ctrl && !state.HasSelection()) state.OnKeyPressed(kWordLeft | kShift);
            state.OnKeyPressed(kBackspace | shift);
            break;
        default: break;
        }
    }
}

void FeedKeyRepeats(const InputFrame& frame)
{
    ImGuiIO& io = ImGui::GetIO();
    constexpr int keyCount = std::min(kInputKeyCount, static_cast<int>(IM_ARRAYSIZE(io.KeysDown)));
    // Just past the mark now and short of it a frame ago: one repeat.
    for (int key = 0; key < keyCount; ++key)
        if (frame.repeated[static_cast<std::size_t>(key)] && io.KeysDown[key])
            io.KeysDownDuration[key] = kRepeatMark + 0.5f * io.DeltaTime;
    // Held a moment, short of the mark: neither pressed nor repeated.
    for (const int key : frame.edits)
        if (key < keyCount && io.KeysDown[key]) io.KeysDownDuration[key] = io.DeltaTime;
}

} // namespace qel::compat
