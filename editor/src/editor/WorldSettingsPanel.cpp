// The World Settings panel: sky and light, camera effects, the Day, Sunset
// and Night presets, the level's Game Mode and Game Instance scripts and the
// game rules of Play mode.
#include "editor/WorldSettingsPanel.h"

#include "editor/DetailsEdits.h"
#include "editor/EditorScene.h"
#include "editor/EditorWidgets.h"
#include "editor/PropertyRows.h"

#include <imgui.h>

#include <cstdio>

namespace qel {

using editor::SliderRow;

namespace {

// A text setting edited through a 256-byte field; the setting takes the
// typed text at once.
void TextRow(const char* label, const char* id, std::string& text)
{
    // The setting is copied into a fixed 256-byte buffer each frame. snprintf cuts a longer
    // setting to 255 bytes, so the field shows the cut text. Only an edit reported by TextField
    // writes the buffer back into the setting.
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "%s", text.c_str());
    editor::PropertyLabel(label);
    if (editor::TextField(id, buffer, sizeof(buffer))) text = buffer;
}

} // namespace

// ---- The panel -------------------------------------------------------------------

void WorldSettingsPanel::DrawWorldSettings()
{
    // Every row below edits ctx.world.settings in place through this reference, with no separate
    // copy to apply afterwards.
    WorldSettings& s = ctx.world.settings;
    compat::SeparatorText("Sky");
    editor::ColourRow("Sky colour", "##sky", s.skyColor);
    editor::ColourRow("Horizon", "##hor", s.horizonColor);
    editor::ColourRow("Ground bounce", "##gb", s.groundColor);
    SliderRow("Ambient light", "##amb", s.ambient, 0.0f, 1.5f, "%.3f");
    SliderRow("Fog", "##fog", s.fogDensity, 0.0f, 0.04f, "%.4f");

    compat::SeparatorText("Camera effects");
    SliderRow("Exposure", "##exposure", s.exposure, 0.2f, 3.0f, "%.2f", "Overall brightness of the picture.");
    editor::CheckRow("Bloom", "##bloom", s.bloom,
                     "Bright things (glowing objects, the sun on water) get a soft glow around them.");
    // The strength and threshold rows show only while bloom is on; their values stay in the
    // settings while it is off.
    if (s.bloom) {
        SliderRow("Bloom strength", "##bloomstr", s.bloomStrength, 0.0f, 2.0f, "%.2f");
        SliderRow("Bloom threshold", "##bloomthr", s.bloomThreshold, 0.2f, 3.0f, "%.2f",
               "Only colours brighter than this glow. Lower = more things glow.");
    }
    SliderRow("Vignette", "##vignette", s.vignette, 0.0f, 1.0f, "%.2f");

    compat::SeparatorText("Presets");
    // kPresets must stay in the same order as kPresetLabels, because the index ButtonRow returns
    // picks the preset: clicking "Sunset" gives 1 and applies SkyPreset::Sunset, and a negative
    // result applies nothing.
    static const char* const kPresetLabels[] = {"Day", "Sunset", "Night"};
    static const SkyPreset kPresets[] = {SkyPreset::Day, SkyPreset::Sunset, SkyPreset::Night};
    const int preset = editor::ButtonRow(kPresetLabels, 3);
    if (preset >= 0) ApplySkyPreset(ctx.world, kPresets[preset]);

    compat::SeparatorText("Game logic (Lua)");
    editor::PropertyLabel("Game Mode");
    // Both script pickers use the Details panel's ScriptCombo, reached through the editor, so this
    // panel keeps no script list of its own.
    ctx.editor.panels.details.ScriptCombo("##gamemode", s.gameModeScript, true);
    editor::HintText("Rules for this level. Starts fresh each level.");
    editor::PropertyLabel("Game Instance");
    ctx.editor.panels.details.ScriptCombo("##gameinst", s.gameInstanceScript, true);
    editor::HintText("Lives for the whole game - keeps data between levels.");
    editor::CheckRow("Auto win", "##autowin", s.autoWin,
                     "Win automatically when every collectible is picked up. Turn off if your Game Mode "
                     "decides when the player wins (Qel.Win).");

    compat::SeparatorText("Game rules (Play mode)");
    // These are the strings the play HUD shows: the goal text heads the top line and the win text
    // is the title of the win banner.
    TextRow("Goal text", "##goal", s.goalText);
    TextRow("Win text", "##win", s.winText);
    SliderRow("Walk speed", "##walk", s.walkSpeed, 1.0f, 20.0f, "%.1f m/s");
    SliderRow("Jump height", "##jump", s.jumpHeight, 0.2f, 6.0f, "%.1f m");
    editor::HintText("Tip: add Gems so the player has something to collect.");
}

} // namespace qel
