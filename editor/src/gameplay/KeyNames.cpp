// The fixed table of named keys and the single-character rule.
#include "gameplay/KeyNames.h"

#include <GLFW/glfw3.h>

#include <cctype>
#include <unordered_map>

namespace qel {

namespace {

const std::unordered_map<std::string, int>& NamedKeys()
{
    // "Shift", "Ctrl" and "Alt" are the left-hand keys only.
    static const std::unordered_map<std::string, int> keys = {
        {"Space", GLFW_KEY_SPACE},   {"Enter", GLFW_KEY_ENTER},         {"Tab", GLFW_KEY_TAB},
        {"Backspace", GLFW_KEY_BACKSPACE}, {"Right", GLFW_KEY_RIGHT},   {"Left", GLFW_KEY_LEFT},
        {"Down", GLFW_KEY_DOWN},     {"Up", GLFW_KEY_UP},               {"F1", GLFW_KEY_F1},
        {"F2", GLFW_KEY_F2},         {"F3", GLFW_KEY_F3},               {"F4", GLFW_KEY_F4},
        {"Shift", GLFW_KEY_LEFT_SHIFT}, {"Ctrl", GLFW_KEY_LEFT_CONTROL}, {"Alt", GLFW_KEY_LEFT_ALT},
    };
    return keys;
}

} // namespace

int KeyCodeFromName(const std::string& name)
{
    if (name.size() == 1) {
        // Letters and digits: their upper-case character codes are GLFW's codes.
        const int c = std::toupper(static_cast<unsigned char>(name[0]));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    }
    const auto& keys = NamedKeys();
    const auto found = keys.find(name);
    return found == keys.end() ? -1 : found->second;
}

} // namespace qel
