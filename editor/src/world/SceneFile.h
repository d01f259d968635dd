// The scene file (".qel"): a whole World as JSON text, also used in memory
// as the snapshot of a level for undo and Play.
#pragma once

#include "world/World.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qel {

// The scene text; an unchanged World gives byte-identical text.
std::string SceneToJson(const World& world);

// The scene text printed again only where the World changed: each entity's
// record is kept with its value's raw bytes (JsonBytesWriter) and printed
// anew only when they differ, and the whole text is put together only when
// something did. Printing an unchanged level costs a pass over its values.
class ScenePrinter
{
public:
    // Byte for byte SceneToJson(world); valid until the next call.
    const std::string& Print(const World& world);
    // Moves on whenever the text Print returns changes.
    std::uint64_t Version() const { return m_Version; }

private:
    struct Record
    {
        std::uint32_t id = 0;
        std::string value;  // the bytes of the entity's record
        std::size_t at = 0;  // where the record stands in m_Text
        std::size_t size = 0;
        std::string fresh;  // a new print, until it is put into m_Text
    };

    // The record of e: the kept one when its bytes are m_Scratch, else a new print.
    Record Take(Record* kept, const Entity& e, bool& changed);
    // m_Text from the records, kept and fresh.
    void Assemble(const World& world);

    std::vector<Record> m_Records;  // in entity order, as last printed
    std::vector<Record> m_Next;
    std::string m_Rest;  // the bytes of the next id and the settings
    std::string m_Scratch;
    std::string m_Text;
    std::uint64_t m_Version = 0;
};
// Writes the scene text, replacing the file only once it is fully written.
bool SaveSceneFile(const World& world, const std::string& path);
// Replaces the World's entities, settings and next id. Entities keep the
// runtime objects of the old entity with the same id. On failure the World
// is untouched and *error (when not null) holds the message.
bool SceneFromJson(World& world, const std::string& text, std::string* error);
bool LoadSceneFile(World& world, const std::string& path, std::string* error);
// The same, for callers that always want the message.
bool LoadSceneFile(World& world, const std::string& path, std::string& error);

} // namespace qel
