// Property rows the inspector panels share: a label and one slider, colour
// editor or check box filling the rest of the row. Typed values never leave
// the range a row offers; colours stay within 0..1, as the level holds them.
#pragma once

#include <imgui.h>

#include <glm/vec3.hpp>

namespace qel::editor {

void SliderRow(const char* label, const char* id, float& value, float lo, float hi, const char* format,
               const char* help = nullptr, ImGuiSliderFlags flags = 0);
void ColourRow(const char* label, const char* id, glm::vec3& colour);
void CheckRow(const char* label, const char* id, bool& value, const char* help = nullptr);

// A colour editor whose typed components are clamped to 0..1; true when edited.
bool ColourEdit(const char* id, glm::vec3& colour);

} // namespace qel::editor
