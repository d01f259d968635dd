// The fixed tables of gamepad button and axis names.
#include "gameplay/GamepadNames.h"

#include "core/Gamepad.h"

#include <unordered_map>

namespace qel {

namespace {

// An exact, case-sensitive lookup: "Start" gives its number, while "start" or an empty name gives
// -1.
int Find(const std::unordered_map<std::string, int>& table, const std::string& name)
{
    const auto found = table.find(name);
    return found == table.end() ? -1 : found->second;
}

// Turns an enum value into the plain int both tables store, so button and axis lookups can share
// one Find.
template <typename E>
constexpr int Number(E value)
{
    return static_cast<int>(value);
}

} // namespace

int GamepadButtonFromName(const std::string& name)
{
    using B = GamepadButton;
    // Built once on the first call and kept for the program's life; the keys are the exact names a
    // recording or script writes.
    static const std::unordered_map<std::string, int> buttons = {
        {"A", Number(B::A)},
        {"B", Number(B::B)},
        {"X", Number(B::X)},
        {"Y", Number(B::Y)},
        {"LeftShoulder", Number(B::LeftShoulder)},
        {"RightShoulder", Number(B::RightShoulder)},
        {"Back", Number(B::Back)},
        {"Start", Number(B::Start)},
        {"Guide", Number(B::Guide)},
        {"LeftThumb", Number(B::LeftThumb)},
        {"RightThumb", Number(B::RightThumb)},
        {"DPadUp", Number(B::DPadUp)},
        {"DPadRight", Number(B::DPadRight)},
        {"DPadDown", Number(B::DPadDown)},
        {"DPadLeft", Number(B::DPadLeft)},
    };
    return Find(buttons, name);
}

int GamepadAxisFromName(const std::string& name)
{
    using A = GamepadAxis;
    // Six names: each stick's X and Y and the two triggers. Any other name, including a button
    // name such as "A", gives -1.
    static const std::unordered_map<std::string, int> axes = {
        {"LeftX", Number(A::LeftX)},
        {"LeftY", Number(A::LeftY)},
        {"RightX", Number(A::RightX)},
        {"RightY", Number(A::RightY)},
        {"LeftTrigger", Number(A::LeftTrigger)},
        {"RightTrigger", Number(A::RightTrigger)},
    };
    return Find(axes, name);
}

} // namespace qel
