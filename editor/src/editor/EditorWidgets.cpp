// The editor's shared widgets: kind icons and names, property rows, coloured
// buttons, button rows, cut text, vector fields, help markers, centred
// modals, the progress popup's body and the wrapping item flow.
#include "editor/EditorWidgets.h"

#include "core/ImGuiCompat.h"
#include "editor/DetailsEdits.h"
#include "editor/EditorText.h"
#include "world/Entity.h"

#include <GLFW/glfw3.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <initializer_list>
#include <vector>

namespace qel::editor {

namespace {

// Unit() divides the current font size by this. A 20 px font gives 1.25, so every size given in u
// grows by a quarter.
constexpr float kUnitFontSize = 16.0f;
constexpr float kPi = 3.14159265358979f;
// Lengths named "Fonts" are multiples of the font size: at 16 px this label column sits 120 px
// from the window's left.
constexpr float kLabelColumnFonts = 7.5f;   // PropertyLabel's field column
constexpr float kMinFieldFonts = 6.0f;      // a field shows a value such as "0.0060" or "(none)" whole
constexpr float kVecLabelFonts = 5.0f;      // DragVec3's first field
constexpr float kMinAxisFieldFonts = 3.0f;  // a DragVec3 field still shows a short value
constexpr float kHelpWrapFonts = 28.0f;     // HelpMarker's tooltip width
constexpr float kAxisBarWidth = 4.0f;
constexpr float kAxisBarRounding = 3.0f;
// ColoredButton scales the colour by these factors for its hover and pressed states.
constexpr float kHoverFactor = 1.2f;
constexpr float kActiveFactor = 0.85f;

// Builds an opaque colour for the icon fills.
ImU32 Rgb(float r, float g, float b) { return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 1.0f)); }

// Draws a row's label and leaves the cursor where the row's field starts:
// on the label's line at `columnFonts` font sizes from the window's left
// edge, the column moved left so the field keeps `fieldMin`; on the next
// line when the label does not fit before the column.
void RowLabel(const char* label, float columnFonts, float fieldMin, const ImVec4* colour)
{
    // The column is the smaller of the preferred column and the room that still leaves fieldMin
    // for the field. For example, font 16 with columnFonts 7.5 gives 120, but a content edge at
    // 200 with fieldMin 96 pulls the column to 104.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float column =
        std::min(ImGui::GetFontSize() * columnFonts, ImGui::GetWindowContentRegionMax().x - fieldMin);
    // The label stays on the field's line only if it ends, plus one item spacing, at or before the
    // column. Otherwise the field starts on the next line.
    const bool sameLine = ImGui::GetCursorPosX() + ImGui::CalcTextSize(label).x + spacing <= column;
    // Frame-padding alignment is applied only when the field follows on the same line, so the
    // label's text lines up with the field's frame.
    if (sameLine) ImGui::AlignTextToFramePadding();
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    ImGui::PushTextWrapPos(0.0f);  // a label on a line of its own wraps at the panel's edge
    ImGui::TextUnformatted(label);
    ImGui::PopTextWrapPos();
    if (colour) ImGui::PopStyleColor();
    // SameLine with an offset measures the column from the window's left edge.
    if (sameLine) ImGui::SameLine(column);
}

// Draws icon shapes from offsets in units of h around a centre.
struct IconPen
{
    // This is the draw list the pen adds its shapes to.
    ImDrawList* list;
    // The screen point that offset (0,0) maps to.
    ImVec2 centre;
    // The scale from offsets to pixels; DrawKindIcon sets it to half the icon's size, so offsets
    // from -1 to 1 span the whole icon.
    float h;

    // For example, a centre at (100,100) with h = 10 maps P(0.5, -1) to (105, 90).
    ImVec2 P(float x, float y) const { return ImVec2(centre.x + x * h, centre.y + y * h); }

    // Convex fills anti-alias outwards only when wound clockwise on screen.
    void Fill(std::initializer_list<ImVec2> offsets, ImU32 colour) const
    {
        std::vector<ImVec2> pts;
        pts.reserve(offsets.size());
        for (const ImVec2& o : offsets) pts.push_back(P(o.x, o.y));
        // The shoelace sum's sign gives the winding. With y growing downwards, a positive sum is
        // clockwise on screen. For example, the cube's top face sums to 1.74 and is kept, while a
        // negative sum reverses the points.
        float area = 0.0f;
        for (size_t i = 0; i < pts.size(); ++i) {
            const ImVec2& a = pts[i];
            const ImVec2& b = pts[(i + 1) % pts.size()];
            area += a.x * b.y - b.x * a.y;
        }
        if (area < 0.0f) std::reverse(pts.begin(), pts.end());
        list->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), colour);
    }
    void Circle(float x, float y, float r, ImU32 colour, int segments) const
    {
        list->AddCircleFilled(P(x, y), r * h, colour, segments);
    }
    void Ray(float angle, float from, float to, ImU32 colour) const
    {
        // Angle 0 points right, and angles grow downwards on screen because y grows down. Angles
        // from pi to 2 pi therefore run across the upper half.
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        list->AddLine(P(c * from, s * from), P(c * to, s * to), colour, 2.0f);
    }
    // A wavy line of three waves, each an up and a down quadratic curve.
    void Waves(float y, ImU32 colour) const
    {
        for (int i = 0; i < 3; ++i) {
            // The three waves start at x = -0.9, -0.3 and 0.3 and are 0.6 wide each, together
            // spanning -0.9 to 0.9, with control points 0.2 above and then 0.2 below the line.
            const float x = -0.9f + 0.6f * static_cast<float>(i);
            list->AddBezierQuadratic(P(x, y), P(x + 0.15f, y - 0.2f), P(x + 0.3f, y), colour, 2.0f);
            list->AddBezierQuadratic(P(x + 0.3f, y), P(x + 0.45f, y + 0.2f), P(x + 0.6f, y), colour, 2.0f);
        }
    }
};

// A field's values as its edit began. Typed values apply at every key, so a
// value that is no finite number puts these back, not the last key's.
constexpr int kMaxFieldComponents = 3;
// These are stored as doubles so that both float and double fields share the one record.
struct EditStart
{
    ImGuiID id = 0;
    double values[kMaxFieldComponents] = {};
};
// This single record belongs to whichever field was activated last.
EditStart g_EditStart;  // one field is edited at a time

// After a drag field of count values that held `before` as it was drawn:
// keeps its values when all are finite, else those it held as its edit
// began. Whether they differ from before.
template <typename T>
bool KeepFiniteEdit(T* values, const T* before, int count)
{
    // The record is taken on the frame the field becomes active, from `before`, so it holds the
    // values from before any of the edit's keys.
    if (ImGui::IsItemActivated()) {
        g_EditStart.id = ImGui::GetItemID();
        std::copy(before, before + count, g_EditStart.values);
    }
    T start[kMaxFieldComponents];
    // The start values are used only while this same field is still active and owns the record.
    // Otherwise this frame's `before` serves as the fallback.
    const bool editing = ImGui::IsItemActive() && g_EditStart.id == ImGui::GetItemID();
    for (int i = 0; i < count; ++i) start[i] = editing ? static_cast<T>(g_EditStart.values[i]) : before[i];
    KeepFinite(values, start, count);
    // Returns true only when the kept values differ from what the field held as it was drawn.
    return !std::equal(values, values + count, before);
}


} // namespace

// ---- Units -------------------------------------------------------------------

float Unit() { return ImGui::GetFontSize() / kUnitFontSize; }

// ---- Kind icons and names ----------------------------------------------------

void DrawKindIcon(ImDrawList* drawList, ImVec2 centre, float size, int kind)
{
    // For example, a 26 px icon gives h = 13, so an offset of 1 lands 13 px from the centre.
    const IconPen pen{drawList, centre, size * 0.5f};
    const float h = pen.h;
    switch (kind) {
    case kIconCube:
        pen.Fill({{-0.87f, -0.5f}, {0.0f, -1.0f}, {0.87f, -0.5f}, {0.0f, 0.0f}}, Rgb(0.80f, 0.82f, 0.86f));
        pen.Fill({{-0.87f, -0.5f}, {0.0f, 0.0f}, {0.0f, 1.0f}, {-0.87f, 0.5f}}, Rgb(0.55f, 0.58f, 0.64f));
        pen.Fill({{0.0f, 0.0f}, {0.87f, -0.5f}, {0.87f, 0.5f}, {0.0f, 1.0f}}, Rgb(0.66f, 0.69f, 0.75f));
        break;
    case kIconSphere:
        pen.Circle(0.0f, 0.0f, 1.0f, Rgb(0.62f, 0.66f, 0.74f), 24);
        pen.Circle(-0.3f, -0.3f, 0.35f, Rgb(0.88f, 0.90f, 0.95f), 16);
        break;
    case kIconCylinder:
        // The cylinder's body is drawn first, then its lower rim ellipse in the same colour, then
        // the lighter top ellipse last so it covers the body.
        drawList->AddRectFilled(pen.P(-0.6f, -0.7f), pen.P(0.6f, 0.7f), Rgb(0.62f, 0.66f, 0.74f));
        compat::AddEllipseFilled(drawList, pen.P(0.0f, 0.7f), ImVec2(0.6f * h, 0.25f * h), Rgb(0.62f, 0.66f, 0.74f));
        compat::AddEllipseFilled(drawList, pen.P(0.0f, -0.6f), ImVec2(0.6f * h, 0.25f * h), Rgb(0.86f, 0.88f, 0.93f));
        break;
    case kIconPlane:
        pen.Fill({{-0.4f, -0.35f}, {1.0f, -0.35f}, {0.4f, 0.4f}, {-1.0f, 0.4f}}, Rgb(0.70f, 0.73f, 0.80f));
        break;
    case kIconRock:
        pen.Fill({{-1.0f, 0.5f}, {-0.75f, -0.1f}, {-0.2f, -0.55f}, {0.45f, -0.45f}, {1.0f, 0.05f}, {0.9f, 0.5f}},
                 Rgb(0.55f, 0.53f, 0.50f));
        pen.Fill({{-0.2f, -0.55f}, {0.45f, -0.45f}, {0.0f, 0.0f}}, Rgb(0.72f, 0.70f, 0.66f));
        break;
    case kIconTerrain:
        pen.Fill({{-1.0f, 0.6f}, {-0.25f, -0.5f}, {0.5f, 0.6f}}, Rgb(0.35f, 0.58f, 0.30f));
        pen.Fill({{-0.1f, 0.6f}, {0.45f, -0.8f}, {1.0f, 0.6f}}, Rgb(0.45f, 0.70f, 0.36f));
        pen.Fill({{0.3f, -0.42f}, {0.45f, -0.8f}, {0.6f, -0.42f}}, Rgb(0.95f, 0.97f, 1.00f));
        break;
    case kIconGrass:
        for (int i = 0; i < 5; ++i) {
            const float x = -0.8f + 0.4f * static_cast<float>(i);
            const float tipX = (i % 2 == 0) ? x - 0.2f : x + 0.25f;
            // Tip heights cycle 0.4, 0.52, 0.64 with i % 3, and even blades lean left while odd
            // ones lean right. For example, i = 3 gives a base at x = 0.4 and a tip at (0.65,
            // -0.4).
            const float tipY = -(0.4f + 0.12f * static_cast<float>(i % 3));
            pen.Fill({{x - 0.12f, 0.7f}, {x + 0.12f, 0.7f}, {tipX, tipY}}, Rgb(0.45f, 0.80f, 0.32f));
        }
        break;
    case kIconPointLight:
        pen.Circle(0.0f, -0.15f, 0.5f, Rgb(1.00f, 0.82f, 0.35f), 20);
        drawList->AddRectFilled(pen.P(-0.22f, 0.3f), pen.P(0.22f, 0.65f), Rgb(0.60f, 0.62f, 0.66f), 2.0f);
        // Five rays at quarter-turn steps from pi to 2 pi fan over the bulb's upper half, from
        // left through up to right.
        for (int i = 0; i < 5; ++i)
            pen.Ray(kPi + static_cast<float>(i) * kPi / 4.0f, 0.68f, 0.95f, Rgb(1.00f, 0.85f, 0.40f));
        break;
    case kIconSun:
        pen.Circle(0.0f, 0.0f, 0.45f, Rgb(1.00f, 0.78f, 0.20f), 20);
        for (int i = 0; i < 8; ++i)
            pen.Ray(static_cast<float>(i) * kPi / 4.0f, 0.62f, 0.95f, Rgb(1.00f, 0.82f, 0.30f));
        break;
    case kIconPlayer:
        pen.Circle(0.0f, -0.5f, 0.3f, Rgb(0.40f, 0.65f, 1.00f), 16);
        drawList->AddRectFilled(pen.P(-0.4f, -0.1f), pen.P(0.4f, 0.8f), Rgb(0.30f, 0.55f, 0.95f), 0.3f * h);
        break;
    case kIconGem:
        pen.Fill({{-0.65f, 0.0f}, {0.0f, -0.85f}, {0.65f, 0.0f}, {0.0f, 0.85f}}, Rgb(1.00f, 0.75f, 0.20f));
        pen.Fill({{0.0f, -0.85f}, {0.65f, 0.0f}, {0.0f, 0.0f}}, Rgb(1.00f, 0.90f, 0.55f));
        break;
    case kIconEmpty: {
        const ImU32 colour = Rgb(0.70f, 0.72f, 0.78f);
        drawList->AddCircle(centre, 0.6f * h, colour, 20, 2.0f);
        drawList->AddLine(pen.P(-0.3f, 0.0f), pen.P(0.3f, 0.0f), colour, 2.0f);
        drawList->AddLine(pen.P(0.0f, -0.3f), pen.P(0.0f, 0.3f), colour, 2.0f);
        break;
    }
    case kIconWater:
        drawList->AddRectFilled(pen.P(-1.0f, -0.1f), pen.P(1.0f, 0.75f), Rgb(0.15f, 0.45f, 0.75f), 0.2f * h);
        pen.Waves(-0.45f, Rgb(0.55f, 0.85f, 1.00f));
        pen.Waves(0.0f, Rgb(0.55f, 0.85f, 1.00f));
        break;
    case kIconModel:
        pen.Fill({{0.0f, -1.0f}, {0.0f, 0.15f}, {-0.9f, 0.6f}}, Rgb(0.85f, 0.55f, 0.95f));
        pen.Fill({{0.0f, -1.0f}, {0.9f, 0.6f}, {0.0f, 0.15f}}, Rgb(0.65f, 0.40f, 0.85f));
        pen.Fill({{-0.9f, 0.6f}, {0.0f, 0.15f}, {0.9f, 0.6f}}, Rgb(0.45f, 0.28f, 0.65f));
        break;
    case kIconParticles:
        // Sparks rising from a point, smaller as they go.
        pen.Circle(0.0f, 0.7f, 0.2f, Rgb(1.00f, 0.70f, 0.25f), 12);
        pen.Circle(-0.45f, 0.1f, 0.17f, Rgb(1.00f, 0.80f, 0.35f), 12);
        pen.Circle(0.4f, -0.05f, 0.15f, Rgb(1.00f, 0.85f, 0.45f), 12);
        pen.Circle(-0.15f, -0.55f, 0.12f, Rgb(1.00f, 0.90f, 0.60f), 12);
        pen.Circle(0.55f, -0.75f, 0.09f, Rgb(1.00f, 0.95f, 0.75f), 12);
        break;
    default:
        break;
    }
}

int EntityIconKind(const Entity& entity)
{
    // The order of these checks decides the icon. A player start wins over anything else it holds,
    // particles show only when there is no mesh, and a collectible with a mesh shows the gem
    // rather than its shape.
    if (entity.playerStart) return kIconPlayer;
    if (entity.light) return entity.light->type == kLightSun ? kIconSun : kIconPointLight;
    if (entity.terrain) return kIconTerrain;
    if (entity.water) return kIconWater;
    if (entity.grass) return kIconGrass;
    if (entity.particles && !entity.mesh) return kIconParticles;
    if (entity.behaviour && entity.behaviour->collectible) return kIconGem;
    if (!entity.mesh) return kIconEmpty;
    const int shape = entity.mesh->shape;
    // The shape numbers from cube to rock are returned unchanged as icon kinds. A model gets its
    // own icon, and any other shape number gets the empty icon.
    if (shape >= kShapeCube && shape <= kShapeRock) return shape;  // the icons share the shape numbers
    return shape == kShapeModel ? kIconModel : kIconEmpty;
}

const char* EntityKindName(const Entity& entity)
{
    // These names are indexed by the shape number itself, from 0 up to kShapeModel. Any other
    // number reads "?".
    static const char* const kShapeNames[] = {"Cube", "Sphere", "Cylinder", "Plane", "Rock", "Model"};
    static const char* const kWaterNames[] = {"Lake", "River", "Ocean"};
    if (entity.playerStart) return "Player Start";
    if (entity.light) return entity.light->type == kLightSun ? "Sun Light" : "Point Light";
    if (entity.terrain) return "Terrain";
    if (entity.water) {
        const int kind = entity.water->kind;
        // Water kinds 0 to 2 have names here; any other kind reads "?".
        return kind >= 0 && kind <= 2 ? kWaterNames[kind] : "?";
    }
    if (entity.grass) return "Grass";
    if (entity.particles && !entity.mesh) return "Particles";
    if (entity.behaviour && entity.behaviour->collectible) return "Collectible";
    if (!entity.mesh) return "Empty";
    const int shape = entity.mesh->shape;
    return shape >= 0 && shape <= kShapeModel ? kShapeNames[shape] : "?";
}

// ---- Widgets -----------------------------------------------------------------

void PropertyLabel(const char* label)
{
    // A width of -1 makes the field reach the right edge of the window's content.
    RowLabel(label, kLabelColumnFonts, MinFieldWidth(), nullptr);
    ImGui::SetNextItemWidth(-1.0f);
}

void PropertyLabel(const char* label, const ImVec4& colour)
{
    RowLabel(label, kLabelColumnFonts, MinFieldWidth(), &colour);
    ImGui::SetNextItemWidth(-1.0f);
}

float MinFieldWidth() { return ImGui::GetFontSize() * kMinFieldFonts; }

float ButtonWidth(const char* label)
{
    // Text after "##" is hidden from the measurement, so a label's id suffix adds no width.
    return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

int ButtonRow(const char* const* labels, int count)
{
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float available = ImGui::GetContentRegionAvail().x;
    float widest = 0.0f;
    for (int i = 0; i < count; ++i) widest = std::max(widest, ButtonWidth(labels[i]));
    // The number per line drops from count until equal buttons each fit the widest label. For
    // example, 4 labels with available 300, spacing 8 and widest 110 try 69, then 94.7, then 146,
    // which gives 2 per line at 146 px each.
    int perLine = count;
    while (perLine > 1 && (available - static_cast<float>(perLine - 1) * spacing) / static_cast<float>(perLine) < widest)
        --perLine;
    // When even one per line is narrower than the widest label, the width stays at the available
    // width.
    const float width = (available - static_cast<float>(perLine - 1) * spacing) / static_cast<float>(perLine);
    ItemFlow flow(ImGui::GetCursorPosX() + available);
    int clicked = -1;
    for (int i = 0; i < count; ++i) {
        flow.Next(width);
        if (ImGui::Button(labels[i], ImVec2(width, 0.0f))) clicked = i;
    }
    // Returns the index of the button clicked this frame, or -1 when none was.
    return clicked;
}

void EllipsisText(const char* text, float maxWidth)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 size = ImGui::CalcTextSize(text);
    // The item takes the text's width, cut to maxWidth. A negative maxWidth gives zero width, so
    // nothing shows.
    const float width = std::clamp(maxWidth, 0.0f, size.x);
    const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    const ImRect bb(pos, ImVec2(pos.x + width, pos.y + size.y));
    ImGui::ItemSize(ImVec2(width, size.y), 0.0f);
    // A clipped item still reserves its space through ItemSize but draws nothing.
    if (!ImGui::ItemAdd(bb, 0)) return;
    ImGui::RenderTextEllipsis(window->DrawList, bb.Min, bb.Max, bb.Max.x, bb.Max.x, text, nullptr, &size);
    // The full text shows as a tooltip only when it was cut.
    if (width < size.x && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

void HintText(const char* text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

std::string FitText(const std::string& text, float width)
{
    constexpr const char* kEllipsis = "...";
    // Text that fits is returned whole. Otherwise CalcTextSizeA, limited to `room`, sets `cut` to
    // the first character that does not fit, and the kept prefix gets "..." added.
    if (ImGui::CalcTextSize(text.c_str()).x <= width) return text;
    // The room is floored at zero, so a width narrower than the ellipsis returns "..." alone.
    const float room = std::max(width - ImGui::CalcTextSize(kEllipsis).x, 0.0f);
    const char* cut = text.c_str();
    ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), room, 0.0f, text.c_str(), text.c_str() + text.size(), &cut);
    return std::string(text.c_str(), cut) + kEllipsis;
}

void HelpMarker(const char* text)
{
    // The marker always joins the line of the item drawn just before it.
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (compat::BeginItemTooltip()) {
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * kHelpWrapFonts);
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

bool ColoredButton(const char* label, const ImVec4& colour, ImVec2 size)
{
    // The hover and pressed colours scale the RGB channels and force full opacity.
    const auto scaled = [&](float f) { return ImVec4(colour.x * f, colour.y * f, colour.z * f, 1.0f); };
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, scaled(kHoverFactor));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, scaled(kActiveFactor));
    const bool clicked = ImGui::Button(label, size);
    ImGui::PopStyleColor(3);
    return clicked;
}

bool DragFloats(const char* id, float* values, int count, float speed, const char* format)
{
    // Bounds that are equal leave the value unclamped. count may not exceed kMaxFieldComponents,
    // which is the size of `before` here and of the edit record.
    constexpr float kUnbounded = 0.0f;  // equal bounds: no clamp
    float before[kMaxFieldComponents];
    std::copy(values, values + count, before);
    if (count == 1) ImGui::DragScalar(id, ImGuiDataType_Float, values, speed, &kUnbounded, &kUnbounded, format);
    else ImGui::DragScalarN(id, ImGuiDataType_Float, values, count, speed, &kUnbounded, &kUnbounded, format);
    return KeepFiniteEdit(values, before, count);
}

bool DragNumber(const char* id, double& value, float speed, const char* format)
{
    const double before = value;
    // Null bounds leave the double unclamped.
    ImGui::DragScalar(id, ImGuiDataType_Double, &value, speed, nullptr, nullptr, format);
    return KeepFiniteEdit(&value, &before, 1);
}

void DragVec3(const char* label, glm::vec3& value, float speed, float resetValue, const char* format)
{
    static const ImVec4 kAxisColors[3] = {
        {0.75f, 0.22f, 0.20f, 1.0f}, {0.30f, 0.62f, 0.25f, 1.0f}, {0.22f, 0.40f, 0.80f, 1.0f}};
    static const char* const kFieldIds[3] = {"##x", "##y", "##z"};

    ImGui::PushID(label);
    const float frame = ImGui::GetFrameHeight();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float minField = ImGui::GetFontSize() * kMinAxisFieldFonts;
    // RowLabel keeps enough room for three of the narrowest fields, their spacing and the square
    // reset button.
    RowLabel(label, kVecLabelFonts, 3.0f * (minField + spacing) + frame, nullptr);
    // Three to a line while each keeps its narrowest width, else one to a line.
    const float available = ImGui::GetContentRegionAvail().x;
    // For example, available 300, a frame of 20, spacing 8 and a 48 px minimum give (300-44)/3 =
    // 85.3 each, three to a line. At available 150 the share is 35.3, so each field gets 122 px on
    // its own line.
    const float shared = (available - frame - 3.0f * spacing) / 3.0f;
    const float width = shared >= minField ? shared : available - frame - spacing;
    ItemFlow flow(ImGui::GetCursorPosX() + available);
    for (int axis = 0; axis < 3; ++axis) {
        flow.Next(width);
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        ImGui::SetNextItemWidth(width);
        DragFloats(kFieldIds[axis], &value[axis], 1, speed, format);
        // Each bar is drawn after its field so that it lies over the field's left edge.
        ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + kAxisBarWidth, pos.y + frame),
                                                  ImGui::ColorConvertFloat4ToU32(kAxisColors[axis]),
                                                  kAxisBarRounding);
    }
    flow.Next(frame);
    // The reset puts the same value on all three axes.
    if (ImGui::Button("R", ImVec2(frame, frame))) value = glm::vec3(resetValue);
    if (compat::BeginItemTooltip()) {
        ImGui::Text("Reset %s", label);
        ImGui::EndTooltip();
    }
    ImGui::PopID();
}

bool PrimaryOrCancelButtons(const char* primary, float width, bool& open)
{
    const ImVec2 size(width, 0.0f);
    // Either button closes the popup and clears `open`, but only the primary button returns true.
    const bool chosen = ColoredButton(primary, kPrimaryColor, size);
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", size);
    if (chosen || cancel) {
        open = false;
        ImGui::CloseCurrentPopup();
    }
    return chosen;
}

bool BeginCenteredModal(const char* name, bool* open, float width)
{
    const ImGuiViewport* main = ImGui::GetMainViewport();
    const ImVec2 centre(main->Pos.x + main->Size.x * 0.5f, main->Pos.y + main->Size.y * 0.5f);
    ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Appearing);
    // The modal opens itself on the first frame it is asked for. Position and width apply only as
    // it appears, and a height of 0 lets it size to its contents.
    if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    return ImGui::BeginPopupModal(name, open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
}

bool BeginFixedWidthModal(const char* name, float width)
{
    // Equal minimum and maximum widths fix the width, while the height stays free up to FLT_MAX.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, FLT_MAX));
    return BeginCenteredModal(name, nullptr, width);
}

namespace {

// A band sweeping once a second over the unfilled part of the bar just drawn.
void SweepBand(float fraction)
{
    constexpr float kBandShare = 0.25f;  // of the unfilled part
    constexpr double kSweepSeconds = 1.0;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // For example, with fraction 0.4 on a bar spanning 0 to 200, the unfilled part starts at 80
    // and is 120 wide, so the band is 30 wide. At phase 0.5 it spans 125 to 155, and at phases 0
    // and 1 it sits just outside the part, so the band enters and leaves smoothly.
    const float left = min.x + (max.x - min.x) * fraction;
    const float width = max.x - left;
    // An unfilled part 1 px wide or less gets no band.
    if (width <= 1.0f) return;
    const float phase = static_cast<float>(std::fmod(ImGui::GetTime(), kSweepSeconds) / kSweepSeconds);
    const float bandLeft = left + (width * (1.0f + kBandShare)) * phase - width * kBandShare;
    const float x0 = std::max(bandLeft, left);
    const float x1 = std::min(bandLeft + width * kBandShare, max.x);
    if (x1 > x0)
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x0, min.y), ImVec2(x1, max.y),
                                                  ImGui::GetColorU32(ImGuiCol_PlotHistogram, 0.5f),
                                                  ImGui::GetStyle().FrameRounding);
}

} // namespace

bool ProgressPopupBody(const ProgressView& view)
{
    constexpr float kCancelWidth = 140.0f;  // in u
    // Every row keeps its place whatever the phase shows, so Cancel never
    // moves under the pointer.
    ImGui::TextWrapped("%s", view.heading.c_str());
    ImGui::TextDisabled("%s", view.detail.c_str());
    // A negative fraction shows no bar; a dummy of the bar's height keeps the rows below it in
    // place. Fractions above 1 draw as a full bar, and an indeterminate bar hides its percentage
    // text.
    if (view.fraction >= 0.0f) {
        const float fraction = std::min(view.fraction, 1.0f);
        ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), view.indeterminate ? "" : nullptr);
        if (view.indeterminate) SweepBand(fraction);
    } else {
        ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight()));
    }
    ImGui::Text("%.0f s", view.seconds);
    ImGui::Spacing();
    const bool clicked = ImGui::Button("Cancel", ImVec2(kCancelWidth * Unit(), 0.0f));
    // The Escape key counts the same as clicking Cancel.
    return clicked || compat::IsGlfwKeyPressed(GLFW_KEY_ESCAPE, false);
}

// ---- Layout ------------------------------------------------------------------

NameLabelWidths SplitNameAndLabel(float width, float nameWidth, float labelWidth, float gap, float minLabel)
{
    // For example, width 200, name 120, gap 8 and a minimum label of 40 leave 72, so the label
    // gets min(labelWidth, 72). A name of 180 leaves 12, so the label gets 0.
    const float name = std::clamp(nameWidth, 0.0f, std::max(width, 0.0f));
    const float rest = width - name - gap;
    if (rest < minLabel || rest <= 0.0f) return {name, 0.0f};
    return {name, std::min(labelWidth, rest)};
}

// m_Left is the cursor x when the flow starts, which is where wrapped lines begin.
ItemFlow::ItemFlow(float right) : m_Left(ImGui::GetCursorPosX()), m_Right(right) {}

void ItemFlow::Next(float width, float gap)
{
    // The first item stays wherever the cursor already is.
    if (m_First) {
        m_First = false;
        return;
    }
    // Widths that share a line exactly may add up a hair over it.
    constexpr float kRoundingSlack = 0.5f;
    if (gap < 0.0f) gap = ImGui::GetStyle().ItemSpacing.x;
    // The previous item's right edge is turned from screen pixels into window-local cursor
    // coordinates by removing the window's position and adding its scroll, the same space as
    // m_Right.
    const float previousEnd = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX();
    // The item joins the line when it ends within m_Right plus the slack. Otherwise it starts the
    // next line at m_Left.
    if (previousEnd + gap + width <= m_Right + kRoundingSlack)
        ImGui::SameLine(0.0f, gap);
    else
        ImGui::SetCursorPosX(m_Left);
}

// ---- Text fields ---------------------------------------------------------------

bool TextField(const char* id, char* buffer, std::size_t size, ImGuiInputTextFlags flags)
{
    // One field is edited at a time; its stand-ins hold while it is, so the
    // text it keeps between frames reads back the same.
    static ImGuiID liveId = 0;
    static WideCharStandIns live;
    const ImGuiID itemId = ImGui::GetID(id);
    const bool isLive = liveId == itemId && GImGui->ActiveId == itemId;
    WideCharStandIns fresh;
    WideCharStandIns& standIns = isLive ? live : fresh;
    const std::string text(buffer);
    const std::string field = standIns.ToField(text);
    // Text with no characters beyond U+FFFF edits the caller's buffer directly.
    if (standIns.Count() == 0) return ImGui::InputText(id, buffer, size, flags);

    // The edit buffer is Count() bytes smaller than the caller's buffer. snprintf cuts the field
    // text to fit and always ends it with a null.
    std::vector<char> edit(size - standIns.Count());
    std::snprintf(edit.data(), edit.size(), "%s", field.c_str());
    const bool changed = ImGui::InputText(id, edit.data(), edit.size(), flags);
    if (GImGui->ActiveId == itemId && !isLive) {
        live = standIns;
        liveId = itemId;
    }
    const std::string back = standIns.FromField(edit.data());
    // The caller's buffer is rewritten only when the restored text differs from it, and snprintf
    // cuts it to `size`.
    if (back != text) std::snprintf(buffer, size, "%s", back.c_str());
    return changed;
}

} // namespace qel::editor
