// The Details panel: the selected object's name, visibility, transform and
// every component it carries, each in a section that can remove it, the
// script section with its per-object property values, Add Component, and
// the pickers of scripts and project files the panels share.
#include "editor/DetailsPanel.h"

#include "core/ImGuiCompat.h"
#include "core/Platform.h"
#include "editor/DetailsEdits.h"
#include "editor/EditorScene.h"
#include "editor/EditorWidgets.h"
#include "editor/PropertyRows.h"
#include "render/GrassField.h"
#include "scripting/ScriptPropertiesReader.h"
#include "world/AssetCache.h"
#include "world/ProjectFiles.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace qel {

using editor::CheckRow;
using editor::ColourRow;
using editor::SliderRow;

namespace {

// A light red for the script reader's error text and the missing-model warning in the mesh
// section.
const ImVec4 kErrorColor{1.0f, 0.45f, 0.4f, 1.0f};
// The label colour of a script property whose value differs from the script's default, matching
// the panel's "Yellow = changed" hint.
const ImVec4 kChangedColor{1.0f, 0.82f, 0.4f, 1.0f};
const ImVec4 kAddComponentColor{0.20f, 0.36f, 0.55f, 1.0f};
// Every section header, and Transform, starts expanded the first time it is shown.
constexpr ImGuiTreeNodeFlags kOpen = ImGuiTreeNodeFlags_DefaultOpen;
// A terrain scale this small shows the largest hill size instead of dividing.
constexpr float kMinTerrainScale = 0.001f;
// Shown as the hill size when the scale is at or below kMinTerrainScale; it lies above the
// slider's 200 m top, so an edit with AlwaysClamp brings it back into range.
constexpr float kLargestHillSize = 999.99994f;
// InputInt's fast step, used while Ctrl is held on the +/- buttons.
constexpr int kSeedFastStep = 100;
// Random seeds fall in 0 to 99999.
constexpr int kRandomSeedModulus = 100000;

// A collapsing header with a close button; false once the user closed it.
bool Section(const char* label, bool& open)
{
    // DrawDetails passes one flag to every section, so it must be true again here; a header given
    // a false flag would not be drawn at all.
    open = true;
    return compat::CollapsingHeaderWithClose(label, &open, kOpen);
}

// A labelled seed field with steps of 1, or kSeedFastStep with Ctrl held.
void SeedRow(const char* id, int& seed)
{
    editor::PropertyLabel("Variation");
    ImGui::InputInt(id, &seed, 1, kSeedFastStep);
}

void DrawLightSection(LightComponent& light)
{
    // The combo writes the list index into light.type, so this order must agree with the type
    // values compared below, such as kLightSun.
    static const char* const kTypes[] = {"Point (lamp)", "Sun (directional)"};
    editor::PropertyLabel("Type");
    ImGui::Combo("##ltype", &light.type, kTypes, 2);
    ColourRow("Colour", "##lcol", light.color);
    const bool sun = light.type == kLightSun;
    // A sun gets a 0 to 3 range and a point light 0 to 20; only a point light has a range.
    SliderRow("Intensity", "##lint", light.intensity, 0.0f, sun ? 3.0f : 20.0f, "%.3f");
    if (sun) {
        editor::HintText("Rotate the sun to change its direction.");
        editor::HintText("Tilt (rotation X) near 0 = sunset, -90 = noon.");
    } else {
        SliderRow("Range", "##lrange", light.range, 0.5f, 50.0f, "%.3f");
    }
}

void DrawTerrainSection(TerrainComponent& t)
{
    SliderRow("Size (m)", "##tsize", t.size, 10.0f, 400.0f, "%.0f");
    SliderRow("Hill height", "##th", t.height, 0.0f, 40.0f, "%.1f");
    // The slider edits the reciprocal of the scale: a scale of 0.02 shows 50 m. A scale near or at
    // zero shows kLargestHillSize rather than dividing by it.
    float hillSize = t.scale <= kMinTerrainScale ? kLargestHillSize : 1.0f / t.scale;
    editor::PropertyLabel("Hill size");
    // Written back as a reciprocal, so 50 m becomes 0.02; the positive check keeps the division
    // finite.
    if (ImGui::SliderFloat("##tscale", &hillSize, 5.0f, 200.0f, "%.0f m", ImGuiSliderFlags_AlwaysClamp) && hillSize > 0.0f) t.scale = 1.0f / hillSize;
    editor::PropertyLabel("Detail");
    ImGui::SliderInt("##tres", &t.resolution, 16, 384, "%d", ImGuiSliderFlags_AlwaysClamp);
    editor::PropertyLabel("Variation");
    // Leaves room on the line for the Random button: its text plus frame padding on both sides,
    // plus the spacing between items.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("Random").x -
                            ImGui::GetStyle().FramePadding.x * 2.0f - ImGui::GetStyle().ItemSpacing.x);
    ImGui::InputInt("##tseed", &t.seed, 1, kSeedFastStep);
    ImGui::SameLine();
    if (ImGui::Button("Random##t"))
        t.seed = static_cast<int>(static_cast<long long>(ImGui::GetTime() * 1000.0) % kRandomSeedModulus);
    ColourRow("Low colour", "##tlow", t.lowColor);
    ColourRow("High colour", "##thigh", t.highColor);
}

void DrawGrassSection(Entity& e)
{
    // DrawDetails only calls this when the grass component is present.
    GrassComponent& g = *e.grass;
    SliderRow("Width (m)", "##gw", g.width, 1.0f, 200.0f, "%.0f");
    SliderRow("Depth (m)", "##gd", g.depth, 1.0f, 200.0f, "%.0f");
    SliderRow("Density", "##gden", g.density, 1.0f, 60.0f, "%.0f / m2");
    SliderRow("Blade height", "##gbh", g.bladeHeight, 0.1f, 3.0f, "%.3f");
    SliderRow("Blade width", "##gbw", g.bladeWidth, 0.01f, 0.2f, "%.3f");
    ColourRow("Root colour", "##groot", g.rootColor);
    ColourRow("Tip colour", "##gtip", g.tipColor);
    SliderRow("Wind strength", "##gws", g.windStrength, 0.0f, 2.0f, "%.3f");
    SliderRow("Wind speed", "##gwsp", g.windSpeed, 0.0f, 5.0f, "%.3f");
    SliderRow("Wind direction", "##gwa", g.windAngle, -180.0f, 180.0f, "%.0f deg");
    SeedRow("##gseed", g.seed);
    // The count is shown only once the object's grass field exists.
    if (e.grassField) ImGui::TextDisabled("%u blades", static_cast<unsigned>(e.grassField->bladeCount));
}

void DrawParticlesSection(Entity& e)
{
    constexpr int kMostInBurst = 1000;
    ParticlesComponent& p = *e.particles;
    CheckRow("Emitting", "##pon", p.emitting, "When off, only the burst and scripts' Emit calls send particles.");
    // Logarithmic, so low rates get finer control than high ones.
    SliderRow("Rate", "##prate", p.rate, 0.0f, 500.0f, "%.0f / s", nullptr, ImGuiSliderFlags_Logarithmic);
    SliderRow("Lifetime", "##plife", p.lifetime, 0.05f, 10.0f, "%.2f s");
    SliderRow("Speed", "##pspeed", p.speed, 0.0f, 20.0f, "%.2f m/s");
    SliderRow("Spread", "##pspread", p.spread, 0.0f, 180.0f, "%.0f deg",
              "The angle around the object's up axis they leave in (180 = every way).");
    SliderRow("Gravity", "##pgrav", p.gravity, -20.0f, 20.0f, "%.2f", "Below 0 pulls them down, above 0 lifts them.");
    SliderRow("Start size", "##psize0", p.startSize, 0.0f, 5.0f, "%.2f m");
    SliderRow("End size", "##psize1", p.endSize, 0.0f, 5.0f, "%.2f m");
    ColourRow("Start colour", "##pcol0", p.startColor);
    SliderRow("Start opacity", "##palpha0", p.startAlpha, 0.0f, 1.0f, "%.2f");
    ColourRow("End colour", "##pcol1", p.endColor);
    SliderRow("End opacity", "##palpha1", p.endAlpha, 0.0f, 1.0f, "%.2f");
    editor::PropertyLabel("Burst");
    ImGui::SliderInt("##pburst", &p.burst, 0, kMostInBurst, "%d", ImGuiSliderFlags_AlwaysClamp);
    editor::PropertyLabel("Most at once");
    // Clamped between 1 and the emitter's limit; logarithmic for the wide range.
    ImGui::SliderInt("##pmax", &p.maxParticles, 1, kMaxParticlesPerEmitter, "%d",
                     ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_Logarithmic);
    // The live count, shown only while the object has a particle system.
    if (e.particleSystem) ImGui::TextDisabled("%zu particles", e.particleSystem->Particles().size());
}

void DrawBehaviourSection(BehaviourComponent& b)
{
    editor::DragVec3("Spin", b.spin, 1.0f, 0.0f, "%.0f");
    editor::HintText("Spin is in degrees per second.");
    SliderRow("Bob height", "##bob", b.bobHeight, 0.0f, 3.0f, "%.3f");
    SliderRow("Bob speed", "##bobs", b.bobSpeed, 0.0f, 10.0f, "%.3f");
    CheckRow("Collectible", "##coll", b.collectible,
             "The player picks it up by touching it. Collect all collectibles to win.");
}

// Takes the name by value so it can lowercase its own copy; "TintColour" becomes "tintcolour" and
// matches. The unsigned char cast keeps tolower defined for bytes above 127.
bool NamesAColour(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("color") != std::string::npos || name.find("colour") != std::string::npos;
}

} // namespace

// ---- The panel -------------------------------------------------------------

void DetailsPanel::DrawDetails()
{
    // Null when nothing is selected or the id names no object.
    Entity* e = ctx.world.EditEntity(ctx.selectedId);
    if (!e) {
        ImGui::Spacing();
        ImGui::TextWrapped("Nothing selected.");
        editor::HintText("Click an object in the viewport or the Outliner to edit it here.");
        return;
    }
    // While playing every edit is greyed out. No return comes between this and EndDisabled, so the
    // pair always matches.
    ImGui::BeginDisabled(ctx.editor.playMode.playing);
    DrawDetailsHeader(*e);
    DrawTransformSection(*e);
    bool open = true;
    if (e->mesh) {
        if (Section("Mesh", open)) DrawMeshSection(*e);
        // The component is reset only after its section is drawn, so nothing in the section
        // touches a component that is already gone.
        if (!open) e->mesh.reset();
    }
    if (e->light) {
        if (Section("Light", open)) DrawLightSection(*e->light);
        if (!open) e->light.reset();
    }
    if (e->terrain) {
        if (Section("Terrain", open)) DrawTerrainSection(*e->terrain);
        if (!open) e->terrain.reset();
    }
    if (e->grass) {
        if (Section("Grass", open)) DrawGrassSection(*e);
        if (!open) e->grass.reset();
    }
    // The water panel draws its own section, including removing it.
    if (e->water) ctx.editor.panels.water.DrawWaterComponent(*e);
    if (e->particles) {
        if (Section("Particles", open)) DrawParticlesSection(*e);
        if (!open) e->particles.reset();
    }
    if (e->behaviour) {
        if (Section("Behaviour", open)) DrawBehaviourSection(*e->behaviour);
        if (!open) e->behaviour.reset();
    }
    // Closing this section clears the script through SetEntityScript.
    if (!e->script.empty()) DrawScriptComponent(*e);
    if (e->playerStart) {
        if (Section("Player Start", open))
            ImGui::TextWrapped("The player appears here when you press Play, facing this object's rotation.");
        // Player start is a flag, not a component, so closing just clears it.
        if (!open) e->playerStart = false;
    }
    ImGui::Spacing();
    DrawAddComponent(*e);
    ImGui::EndDisabled();
}

void DetailsPanel::DrawDetailsHeader(Entity& e)
{
    const float frame = ImGui::GetFrameHeight();
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    editor::DrawKindIcon(ImGui::GetWindowDrawList(), ImVec2(corner.x + frame * 0.5f, corner.y + frame * 0.5f),
                         0.85f * frame, editor::EntityIconKind(e));
    const float nameWidth = ImGui::GetContentRegionAvail().x - frame - ImGui::GetStyle().ItemSpacing.x;
    // Reserves the square where the icon was drawn, since drawing on the draw list does not move
    // the cursor.
    ImGui::Dummy(ImVec2(frame, frame));
    // In a narrow panel the name goes below the icon, at a legible width.
    if (nameWidth >= editor::MinFieldWidth()) ImGui::SameLine();
    // Names longer than 127 bytes show cut short in the field.
    char name[128];
    std::snprintf(name, sizeof(name), "%s", e.name.c_str());
    ImGui::SetNextItemWidth(-FLT_MIN);
    // TextField reports an edit, and the name goes through the world's RenameEntity on each frame
    // it changes.
    if (editor::TextField("##name", name, sizeof(name))) ctx.world.RenameEntity(e, name);
    ImGui::TextDisabled("%s", editor::EntityKindName(e));
    // From the window's right edge, whether or not a scrollbar shows there;
    // below the kind's name when it would cover it.
    const float right = ImGui::GetWindowWidth();
    // The x where the checkbox starts: window width less the label, the box (one frame height) and
    // a 24-pixel margin.
    const float visibleX = right - ImGui::CalcTextSize("Visible").x - frame - 24.0f;
    // The right end of the kind text, in the same window coordinates that SameLine takes, scroll
    // included.
    const float kindEnd = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX();
    // With a window 300 wide, a label 45 wide and a frame 19 high, visibleX is 212; if the kind
    // text ends at 220, the checkbox drops to its own line.
    if (visibleX >= kindEnd + ImGui::GetStyle().ItemSpacing.x) ImGui::SameLine(visibleX);
    ImGui::Checkbox("Visible", &e.visible);
    ctx.editor.prefabs.DrawPrefabSection(e);
}

void DetailsPanel::DrawTransformSection(Entity& e)
{
    if (!ImGui::CollapsingHeader("Transform", kOpen)) return;
    // Area objects use position only, so their rotation and scale are hidden.
    const bool area = e.terrain || e.grass || e.water;
    editor::DragVec3("Position", e.position, 0.05f, 0.0f, "%.2f");
    if (!area) editor::DragVec3("Rotation", e.rotation, 0.5f, 0.0f, "%.1f");
    // Scale is also hidden for lights and player starts.
    if (!area && !e.light && !e.playerStart) editor::DragVec3("Scale", e.scale, 0.01f, 1.0f, "%.2f");
    if (area) editor::HintText("Terrain, grass and water use position only.");
    // Only the height changes; x and z stay as they are.
    if (ImGui::Button("Drop to ground", ImVec2(-FLT_MIN, 0.0f))) e.position.y = DropToGroundHeight(ctx.world, e);
}

void DetailsPanel::DrawMeshSection(Entity& e)
{
    // The combo stores the index in m.shape, so the order must agree with kShapeRock and
    // kShapeModel; the count passed below is 6.
    static const char* const kShapes[] = {"Cube", "Sphere", "Cylinder", "Plane", "Rock", "Model (FBX / OBJ / glTF)"};
    MeshComponent& m = *e.mesh;
    editor::PropertyLabel("Shape");
    ImGui::Combo("##shape", &m.shape, kShapes, 6);
    if (m.shape == kShapeRock) {
        editor::PropertyLabel("Rock style");
        ImGui::SliderInt("##rock", &m.rockVariant, 0, 7, "%d", ImGuiSliderFlags_AlwaysClamp);
    }
    const bool model = m.shape == kShapeModel;
    if (model) {
        editor::PropertyLabel("Model");
        AssetCombo("##model", m.model, ctx.editor.project.modelFiles, "(choose a model)");
        // Three states: no model chosen yet, a chosen model that GetMesh cannot load, or a loaded
        // model, which shows nothing.
        if (m.model.empty())
            editor::HintText("Drag an .fbx, .obj, .gltf or .glb file onto the editor window to import it.");
        else if (!GetMesh(m.model))
            ImGui::TextColored(kErrorColor, "Model file missing: %s", m.model.c_str());
    }
    editor::PropertyLabel("Texture");
    // With no texture chosen, a model uses its own texture; any other shape uses none.
    AssetCombo("##tex", m.texture, ctx.editor.project.textureFiles, model ? "(model's own)" : "(none)");
    // Tiling only matters when some texture is drawn.
    if (!m.texture.empty() || model)
        SliderRow("Tiling", "##tiling", m.tiling, 0.1f, 20.0f, "%.1fx", nullptr, ImGuiSliderFlags_Logarithmic);
    ColourRow("Colour", "##col", m.color);
    SliderRow("Glow", "##glow", m.emissive, 0.0f, 3.0f, "%.3f");
    SliderRow("Roughness", "##rough", m.roughness, 0.0f, 1.0f, "%.2f",
              "0 = smooth and shiny (polished, wet), 1 = matte (chalk, cloth).");
    SliderRow("Metallic", "##metal", m.metallic, 0.0f, 1.0f, "%.2f",
              "1 = metal: reflections take the object's colour (gold, copper, steel).");
    editor::PropertyLabel("Normal map");
    AssetCombo("##normalmap", m.normalMap, ctx.editor.project.textureFiles, "(none)");
    editor::HelpMarker("A bumpy-detail texture (usually bluish, named *_Normal). Adds bumps without extra triangles.");
    // Bumpiness is shown only when a normal map is set.
    if (!m.normalMap.empty()) SliderRow("Bumpiness", "##nstr", m.normalStrength, 0.0f, 3.0f, "%.2f");
    CheckRow("Solid", "##solid", m.solid, "When on, the player bumps into it and can stand on it in Play mode.");
    CheckRow("Cast shadows", "##castshadows", m.castShadows);
}

// ---- Add Component ---------------------------------------------------------

void DetailsPanel::DrawAddComponent(Entity& e)
{
    if (editor::ColoredButton("+ Add Component", kAddComponentColor, ImVec2(-FLT_MIN, 0.0f)))
        ImGui::OpenPopup("AddComponent");
    if (!ImGui::BeginPopup("AddComponent")) return;
    // Only offered when the object has no script, since an object carries one at most.
    if (e.script.empty() && ImGui::BeginMenu("Script (Lua)")) {
        for (const std::string& script : ctx.editor.project.scriptFiles)
            if (ImGui::MenuItem(FileStemOf(script).c_str())) SetEntityScript(e, script);
        ImGui::Separator();
        if (ImGui::MenuItem("New script...")) {
            // Passes the object's id; the level picker below passes 0.
            ctx.editor.popups.OpenNewScriptPopup(e.id);
        }
        ImGui::EndMenu();
    }
    // Each item appears only for a component the object lacks and adds it with default values.
    if (!e.mesh && ImGui::MenuItem("Mesh")) e.mesh = MeshComponent();
    if (!e.light && ImGui::MenuItem("Light")) e.light = LightComponent();
    if (!e.behaviour && ImGui::MenuItem("Behaviour (spin / bob / collectible)")) e.behaviour = BehaviourComponent();
    if (!e.grass && ImGui::MenuItem("Grass")) e.grass = GrassComponent();
    if (!e.terrain && ImGui::MenuItem("Terrain")) e.terrain = TerrainComponent();
    // Water starts from NewWaterComponent's rectangle rather than a default-built component.
    if (!e.water && ImGui::MenuItem("Water")) e.water = NewWaterComponent();
    if (!e.particles && ImGui::MenuItem("Particles")) e.particles = ParticlesComponent();
    // MakePlayerStart takes the flag away from whichever object had it.
    if (!e.playerStart && ImGui::MenuItem("Player Start")) MakePlayerStart(ctx.world, e.id);
    ImGui::EndPopup();
}

// ---- Script section --------------------------------------------------------

bool DetailsPanel::ScriptCombo(const char* label, std::string& path, bool levelScript)
{
    const std::string preview = path.empty() ? "(none)" : FileStemOf(path);
    bool picked = false;
    if (!ImGui::BeginCombo(label, preview.c_str())) return false;
    // Marks the current path, and on a click stores the script and records the pick.
    const auto choose = [&](const std::string& script, const std::string& shown) {
        if (!ImGui::Selectable(shown.c_str(), script == path)) return;
        path = script;
        picked = true;
    };
    if (levelScript) {
        // Level pickers can clear the script here; an object's script is cleared by closing its
        // section.
        choose(std::string(), "(none)");
        // The level's scripts first; object scripts after them, marked. The
        // files are read once, as the list opens.
        if (ImGui::IsWindowAppearing())
            levelScriptChoices = LevelScriptChoices(ctx.editor.project.projectFolder, ctx.editor.project.scriptFiles);
        bool objectScripts = false;
        for (const ScriptChoice& choice : levelScriptChoices) {
            // std::exchange returns false only the first time, so one separator goes before the
            // first object script.
            if (choice.objectScript && !std::exchange(objectScripts, true)) ImGui::Separator();
            const std::string stem = FileStemOf(choice.path);
            choose(choice.path, choice.objectScript ? stem + "  (object script)" : stem);
        }
    } else {
        for (const std::string& script : ctx.editor.project.scriptFiles) choose(script, FileStemOf(script));
    }
    ImGui::Separator();
    if (ImGui::Selectable("+ New script...")) {
        // Id 0: the new script is not tied to any object.
        ctx.editor.popups.OpenNewScriptPopup(0);
    }
    ImGui::EndCombo();
    // True even when the path picked is the same one; callers compare it with the old path.
    return picked;
}

void DetailsPanel::DrawScriptComponent(Entity& e)
{
    const float u = editor::Unit();
    bool open = true;
    const bool expanded = compat::CollapsingHeaderWithClose("Script (Lua)", &open, kOpen);
    if (!open) {
        // Closing the section removes the script and all its overrides, then draws nothing more.
        SetEntityScript(e, "");
        return;
    }
    if (!expanded) return;
    editor::PropertyLabel("Script");
    // Leaves 60 units for the Edit button on the same line.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 60.0f * u);
    // Picks into a copy, so SetEntityScript, which clears the overrides, runs only when the script
    // really changed.
    std::string chosen = e.script;
    if (ScriptCombo("##script", chosen, false) && chosen != e.script) SetEntityScript(e, chosen);
    ImGui::SameLine();
    // Resolved against the project folder; used both by Edit and by the property reader.
    const std::string file = ResolveProjectPath(ctx.editor.project.projectFolder, e.script);
    if (ImGui::Button("Edit", ImVec2(-FLT_MIN, 0.0f))) Platform::OpenInTextEditor(file);
    if (compat::BeginItemTooltip()) {
        ImGui::Text("Open %s in your text editor. Changes reload automatically.", e.script.c_str());
        ImGui::EndTooltip();
    }
    const ScriptInfo& info = ReadScriptProperties(file);
    if (!info.ok) {
        ImGui::PushStyleColor(ImGuiCol_Text, kErrorColor);
        ImGui::TextWrapped("%s", info.error.c_str());
        ImGui::PopStyleColor();
        return;
    }
    if (info.properties.empty()) {
        editor::HintText("No properties. Add a Properties table to the script to see settings here.");
        return;
    }
    // The reader's record may be replaced by the next read: work on a copy.
    const auto properties = info.properties;
    for (const auto& [name, defaultValue] : properties) {
        // Every row uses the id "##v"; pushing the name keeps each row's widgets apart.
        ImGui::PushID(name.c_str());
        DrawScriptProperty(e, name, defaultValue);
        ImGui::PopID();
    }
    editor::HintText("Yellow = changed for this object only.");
}

void DetailsPanel::DrawScriptProperty(Entity& e, const std::string& name, const ScriptProperty& defaultValue)
{
    constexpr float kResetGap = 4.0f;
    ScriptProperty value = CurrentScriptValue(e, name, defaultValue);
    // Changed is judged on the value before this frame's edit; it sets the label colour and
    // whether the reset button shows.
    const bool changed = !SameScriptValue(value, defaultValue);
    if (changed)
        editor::PropertyLabel(name.c_str(), kChangedColor);
    else
        editor::PropertyLabel(name.c_str());
    const float frame = ImGui::GetFrameHeight();
    // A changed row leaves room for its reset button and the gap before it.
    ImGui::SetNextItemWidth(changed ? ImGui::GetContentRegionAvail().x - (frame + kResetGap) : -FLT_MIN);
    bool edited = false;
    switch (defaultValue.type) {
    case kPropNumber: {
        // Doubles all the way, so dragging back to a default like 0.1 meets it exactly.
        const double speed = std::max(0.01 * std::fabs(defaultValue.number), 0.01);
        edited = editor::DragNumber("##v", value.number, static_cast<float>(speed), "%.3g");
        break;
    }
    case kPropBoolean:
        edited = ImGui::Checkbox("##v", &value.boolean);
        break;
    case kPropString: {
        // Text over 255 bytes shows cut short.
        char text[256];
        std::snprintf(text, sizeof(text), "%s", value.text.c_str());
        edited = editor::TextField("##v", text, sizeof(text));
        if (edited) value.text = text;
        break;
    }
    default:
        // Any other type is edited as three floats from color.x on: as a colour picker when the
        // name mentions a colour, otherwise as plain numbers.
        edited = NamesAColour(name) ? editor::ColourEdit("##v", value.color)
                                    : editor::DragFloats("##v", &value.color.x, 3, 0.05f, "%.3f");
        break;
    }
    // SetScriptValue drops the override when the new value equals the default, so dragging back to
    // it clears the yellow label.
    if (edited) SetScriptValue(e, name, defaultValue, value);
    if (!changed) return;
    ImGui::SameLine(0.0f, kResetGap);
    // Removing the override returns the property to the script's default on the next frame.
    if (ImGui::Button("x", ImVec2(frame, 0.0f))) e.scriptProps.erase(name);
    compat::SetItemTooltip("Back to the script's default");
}

// ---- Asset pickers -------------------------------------------------------------

bool DetailsPanel::AssetCombo(const char* id, std::string& value, const std::vector<std::string>& choices,
                              const char* noneLabel)
{
    // Shows only the file's name, not its folder.
    const std::string preview = value.empty() ? noneLabel : FileNameOf(value);
    bool picked = false;
    if (ImGui::BeginCombo(id, preview.c_str())) {
        // The empty choice clears the value and counts as a pick.
        if (ImGui::Selectable(noneLabel, value.empty())) {
            value.clear();
            picked = true;
        }
        for (const std::string& choice : choices) {
            // Files with the same name in different folders would share a label, so the full path
            // makes each item's id unique.
            ImGui::PushID(choice.c_str());
            if (ImGui::Selectable(FileNameOf(choice).c_str(), choice == value)) {
                value = choice;
                picked = true;
            }
            ImGui::PopID();
        }
        ImGui::Separator();
        // The new file is not picked: it is among the choices after the rescan.
        if (ImGui::Selectable("Import...")) ctx.editor.importer.ImportWithDialog(false);
        ImGui::EndCombo();
    }
    return picked;
}

} // namespace qel
