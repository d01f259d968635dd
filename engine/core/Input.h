// The per-frame keyboard and mouse snapshot, mouse capture and the virtual
// input record. Reads as idle while Dear ImGui wants the keyboard or mouse
// and the game does not hold the mouse, so typing in a panel never moves
// the player.
#pragma once

#include <glm/vec2.hpp>

struct GLFWwindow;

namespace qel {

void GlfwScrollCallback(GLFWwindow* window, double x, double y);

class Input
{
public:
    // GLFW key codes 0..348 (only 32..348 are polled) and mouse buttons 0..7.
    static constexpr int kKeyCount = 349;
    static constexpr int kButtonCount = 8;

    // Remembers the window and installs the scroll callback; must come before
    // the Dear ImGui backend so that it chains to ours.
    static void Install(GLFWwindow* window);
    // Takes the snapshot; once per frame, after the Dear ImGui frame began.
    static void Update();

    static bool KeyDown(int key);
    static bool KeyPressed(int key);
    static bool KeyReleased(int key);
    static bool MouseDown(int button);
    static bool MousePressed(int button);
    static bool MouseReleased(int button);
    static glm::vec2 MousePosition() { return cursorPos; }
    static glm::vec2 MouseDelta() { return cursorDelta; }
    static float ScrollDelta() { return scrollDelta; }

    static void SetMouseCaptured(bool on);
    static bool IsMouseCaptured() { return mouseCaptured; }

    // Another input source may drive the player through these.
    static void SetVirtualInputActive(bool on) { virtualActive = on; }
    static bool IsVirtualInputActive() { return virtualActive; }
    static void SetVirtualMove(glm::vec2 v);
    static void AddVirtualLook(glm::vec2 d);
    static void PressVirtualJump();
    static void SetVirtualRun(bool on) { virtualRun = on; }
    static glm::vec2 GetVirtualMove() { return virtualMove; }
    static glm::vec2 GetVirtualLook() { return virtualLook; }
    static bool VirtualJumpPressed() { return virtualJump; }
    static bool VirtualRunDown() { return virtualRun; }

private:
    friend void GlfwScrollCallback(GLFWwindow*, double, double);

    static inline GLFWwindow* window = nullptr;
    static inline bool keysDown[kKeyCount] = {};
    static inline bool keysDownBefore[kKeyCount] = {};
    static inline bool buttonsDown[kButtonCount] = {};
    static inline bool buttonsDownBefore[kButtonCount] = {};
    static inline glm::vec2 cursorPos{0.0f};
    static inline glm::vec2 lastCursorPos{0.0f};
    static inline glm::vec2 cursorDelta{0.0f};
    static inline float scrollDelta = 0.0f;
    static inline float scrollAccum = 0.0f;
    static inline bool mouseCaptured = false;
    static inline bool resetDelta = true;
    static inline bool virtualActive = false;
    static inline glm::vec2 virtualMove{0.0f};
    static inline glm::vec2 virtualLookAccum{0.0f};
    static inline glm::vec2 virtualLook{0.0f};
    static inline bool virtualJumpLatch = false;
    static inline bool virtualJump = false;
    static inline bool virtualRun = false;
};

} // namespace qel
