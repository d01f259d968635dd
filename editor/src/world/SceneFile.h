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
// something did. Print compares every entity's bytes; PrintChanges only
// those of the entities the World's change log names, besides the list's
// ids, nextId and the settings, so that its cost follows what changed.
class ScenePrinter
{
public:
    // Byte for byte SceneToJson(world); valid until the next call.
    const std::string& Print(const World& world);
    // The same, trusting world's change log (every entity when it says all,
    // or when the last print was of another World), which it then clears.
    const std::string& PrintChanges(World& world);
    // Moves on whenever the text the printer returns changes.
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

    // Prints again the records of the entities `changed` lists (sorted),
    // or of every entity when it is null.
    void Refresh(const World& world, const std::vector<std::uint32_t>* changed);
    // Whether the ids of the list are those of m_Records, in order; then
    // m_Places holds the places of the ids `changed` lists.
    bool SameIds(const World& world, const std::vector<std::uint32_t>& changed);
    // Compares e's bytes with the record's and prints e anew into it when
    // they differ; whether they did.
    bool Update(Record& record, const Entity& e);
    // m_Text from the records, kept and fresh.
    void Assemble(const World& world);

    std::vector<Record> m_Records;  // in entity order, as last printed
    std::vector<Record> m_Next;
    std::vector<std::uint32_t> m_Changed;  // the log's ids, sorted
    std::vector<std::uint32_t> m_Ids;  // the records' ids, sorted
    bool m_UniqueIds = false;  // no two entities of the list share an id
    std::vector<std::size_t> m_Places;
    std::string m_Rest;  // the bytes of the next id and the settings
    std::string m_Scratch;
    std::string m_Text;
    std::string m_Spare;  // the text before, whose memory the next is put together in
    std::uint64_t m_Version = 0;
    // The World last printed. Only its own change log tells what changed
    // since; a World made at the same address starts with a log of all.
    const World* m_Printed = nullptr;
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
