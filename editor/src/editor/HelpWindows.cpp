// The Welcome and Controls windows: the quick start's steps and the key
// tables of editing and Play.
#include "editor/HelpWindows.h"

#include "app/Application.h"
#include "core/ImGuiCompat.h"
#include "editor/EditorWidgets.h"

#include <imgui.h>

#include <cstddef>

namespace qel {

namespace {

// Sizes in u are multiplied by editor::Unit() when drawn, so the windows and buttons grow and
// shrink with that unit.
constexpr float kWelcomeWidth = 560.0f;   // in u
constexpr float kControlsWidth = 520.0f;  // in u
constexpr float kStartButtonHeight = 40.0f;  // in u
constexpr float kCloseWidth = 120.0f;     // in u
// Index into app.fonts; DrawWelcome pushes it only around the title line and pops it straight
// after.
constexpr int kWelcomeTitleFont = 2;

const ImVec4 kWelcomeTitleColor{0.39f, 0.88f, 0.83f, 1.0f};
const ImVec4 kKeyColor{1.0f, 0.85f, 0.45f, 1.0f};

// One row of text: `first` is drawn in kKeyColor as a label or key, `second` as plain text beside
// or under it.
struct TextPair
{
    const char* first;
    const char* second;
};

// Drawn in array order, so the numbering in the labels must follow the order of the entries.
const TextPair kWelcomeSteps[] = {
    {"1. Add things", "Drag shapes, lights, grass, terrain or gems from the Place panel (left) into the viewport."},
    {"2. Move around", "Hold the RIGHT mouse button in the viewport and use W A S D to fly. Q/E go down/up."},
    {"3. Edit", "Click an object to select it. Drag the coloured arrows to move it. W / E / R switch between move, "
                "rotate and scale."},
    {"4. Tweak", "Change colours, size, glow and more in the Details panel (right)."},
    {"5. Play!", "Press the green Play button. Walk with WASD, jump with Space and collect all the gems."},
    {"6. Script it", "Give objects behaviour with Lua: Details > Add Component > Script, or drag a script from "
                     "Content onto an object. Help > Scripting guide explains everything."},
    {"7. Save & share", "File > Save keeps your level. File > Export Game makes a stand-alone game for friends."},
};

const TextPair kEditorKeys[] = {
    {"Right mouse + WASD", "Fly the camera (Q/E down/up, Shift faster)"},
    {"Mouse wheel", "Zoom (while flying: change speed)"},
    {"Middle mouse drag", "Pan"},
    {"Left click", "Select"},
    {"Double click / F", "Focus on selection"},
    {"W / E / R", "Move / Rotate / Scale tool"},
    {"Ctrl+D / Del", "Duplicate / Delete"},
    {"Ctrl+Z / Ctrl+Y", "Undo / Redo"},
    {"Ctrl+S / Ctrl+O", "Save / Open"},
    {"Ctrl+P", "Play / Stop"},
    {"G", "Toggle grid"},
};

const TextPair kPlayKeys[] = {
    {"Click viewport", "Capture the mouse"},
    {"WASD / Arrows", "Walk"},
    {"Space / Shift", "Jump / Run"},
    {"Esc", "Release mouse (press again to stop)"},
};

// N is deduced from the array, so every row of any TextPair array is drawn without passing a
// count.
template <std::size_t N>
void KeyTable(const char* id, const TextPair (&rows)[N])
{
    // When BeginTable returns false, EndTable must not be called, so the function returns before
    // the rows.
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) return;
    for (const TextPair& row : rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // Passing the text through "%s" prints a '%' in it as it stands instead of reading it as a
        // format.
        ImGui::TextColored(kKeyColor, "%s", row.first);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(row.second);
    }
    ImGui::EndTable();
}

} // namespace

// ---- Welcome and Controls --------------------------------------------------------

void HelpWindows::DrawWelcome(Application& app)
{
    const float u = editor::Unit();
    // Returns while the modal is not open, so EndPopup below only runs for a popup that began.
    if (!editor::BeginCenteredModal("Welcome to Qel Editor", &welcomeOpen, kWelcomeWidth * u)) return;
    ImGui::PushFont(app.fonts[kWelcomeTitleFont]);
    ImGui::TextColored(kWelcomeTitleColor, "Let's make a game!");
    ImGui::PopFont();
    ImGui::TextWrapped("This starter level is yours to change. Here's how it works:");
    ImGui::Spacing();
    for (const TextPair& step : kWelcomeSteps) {
        ImGui::TextColored(kKeyColor, "%s", step.first);
        ImGui::Indent();
        ImGui::TextWrapped("%s", step.second);
        ImGui::Unindent();
    }
    ImGui::Spacing();
    // The checkbox writes the setting directly; settings are saved only in the frame it is
    // clicked.
    if (ImGui::Checkbox("Show this when the editor starts", &app.settings.showWelcome)) app.SaveSettings();
    ImGui::Spacing();
    // A width of -1 stretches the button over the whole width of the window.
    if (editor::ColoredButton("Start creating", editor::kPrimaryColor, ImVec2(-1.0f, kStartButtonHeight * u))) {
        // Both the open flag given to BeginCenteredModal and the popup itself are closed, so the
        // window does not reopen next frame.
        welcomeOpen = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void HelpWindows::DrawControls()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("Controls", &controlsOpen, kControlsWidth * u)) return;
    compat::SeparatorText("Editor");
    // The ids "ed" and "pl" differ so the two tables keep separate ImGui state within the one
    // window.
    KeyTable("ed", kEditorKeys);
    compat::SeparatorText("Play mode");
    KeyTable("pl", kPlayKeys);
    // A height of 0 leaves ImGui to pick the button's usual height.
    if (ImGui::Button("Close", ImVec2(kCloseWidth * u, 0.0f))) {
        controlsOpen = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace qel
