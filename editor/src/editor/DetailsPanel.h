// The Details panel: the selected object's name, transform and components,
// its script's properties and Add Component, and the pickers of scripts and
// project files that World Settings shares. Owns whether the panel is open,
// the selection it was last brought forward for and the level script
// picker's list.
#pragma once

#include "content/ScriptKinds.h"
#include "editor/EditorContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

struct Entity;
struct ScriptProperty;

class DetailsPanel
{
public:
    explicit DetailsPanel(const EditorContext& context) : ctx(context) {}

    void DrawDetails();
    // A script picker; a level's picker offers "(none)" and lists the
    // level's scripts before the object scripts, marked. True when the user
    // picked an entry that sets the path.
    bool ScriptCombo(const char* label, std::string& path, bool levelScript);
    void DrawScriptComponent(Entity& object);
    // A combo over project paths with an empty choice and "Import..."; true
    // when the empty choice or a path was picked.
    bool AssetCombo(const char* id, std::string& value, const std::vector<std::string>& choices,
                    const char* noneLabel);

    bool showDetails = true;
    // The selection Details was last brought to the front for.
    std::uint32_t detailsShownFor = 0;
    // The level's script pickers' list, read as one opens.
    std::vector<ScriptChoice> levelScriptChoices;

private:
    void DrawDetailsHeader(Entity& object);
    void DrawTransformSection(Entity& object);
    void DrawMeshSection(Entity& object);
    void DrawAddComponent(Entity& object);
    void DrawScriptProperty(Entity& object, const std::string& name, const ScriptProperty& defaultValue);

    EditorContext ctx;
};

} // namespace qel
