// Prefab text: an entity record tagged "qel-prefab", without "id".
#include "world/PrefabFile.h"

#include "world/EntityJson.h"
#include "world/LevelJson.h"

namespace qel {

// The record comes from EntityToJson, then gains the "qel-prefab" tag and loses its "id", so a
// stored prefab carries no identity of the entity it was made from.
std::string PrefabToJson(const Entity& entity)
{
    Json record = EntityToJson(entity);
    record["format"] = "qel-prefab";
    record.erase("id");
    return PrintLevelJson(record);
}

bool PrefabFromJson(const std::string& text, Entity& out, std::string* error)
{
    Json root;
    std::string message;
    // out is assigned only after both parsing and EntityFromJson succeed. A parse failure keeps
    // ParseLevelJson's message; a record that parses but does not form an entity gives the JSON
    // library's exception text.
    if (ParseLevelJson(text, root, message)) {
        try {
            out = EntityFromJson(root);
            return true;
        } catch (const Json::exception& e) {
            message = e.what();
        }
    }
    if (error != nullptr) *error = "Not a valid prefab: " + message;
    return false;
}

} // namespace qel
