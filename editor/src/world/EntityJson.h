// The JSON form of an entity as the level files store it: the value
// readers with their fallbacks, the value and record writers, and the
// record reader with its clamps.
#pragma once

#include "world/Entity.h"

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

using Json = nlohmann::json;

// Keyed readers: the fallback unless obj is an object holding key with a
// non-null member of a form that converts. Numbers accept any JSON number
// and booleans; integers truncate toward zero and saturate.
bool JsonGetBool(const Json& obj, const char* key, bool fallback);
std::string JsonGetString(const Json& obj, const char* key, std::string fallback);
std::uint32_t JsonGetUInt(const Json& obj, const char* key, std::uint32_t fallback);
int JsonGetInt(const Json& obj, const char* key, int fallback);
float JsonGetFloat(const Json& obj, const char* key, float fallback);
glm::vec3 JsonGetVec3(const Json& obj, const char* key, glm::vec3 fallback);

// An array of exactly three numbers; other forms give the fallback, and a
// null element that component of it. A string, array or object element
// throws the library's type error 302.
glm::vec3 JsonToVec3(const Json& value, glm::vec3 fallback);
// [x, y, z]; a non-finite component prints as null.
Json Vec3ToJson(glm::vec3 v);

Json TerrainToJson(const TerrainComponent& terrain);
Json WaterToJson(const WaterComponent& water);
Json EntityToJson(const Entity& entity);
// The record written straight to a JsonTreeWriter, JsonTextWriter or
// JsonBytesWriter.
template <typename Writer>
void WriteEntityRecord(Writer& writer, const Entity& entity);
// A new entity with an empty runtime part. Throws the library's type error
// for a malformed three-number array (the caller reports it).
Entity EntityFromJson(const Json& record);

// Reads each visited field from an object, its current value being the
// fallback (the third argument, when a key is written, does not matter).
struct JsonFieldReader
{
    const Json& object;
    void operator()(const char* key, float& value, bool = true) const;
    void operator()(const char* key, int& value, bool = true) const;
    void operator()(const char* key, bool& value, bool = true) const;
    void operator()(const char* key, std::string& value, bool = true) const;
    void operator()(const char* key, glm::vec3& value, bool = true) const;
    // Every element as a vec3, [0, 0, 0] when malformed; nothing unless an array.
    void operator()(const char* key, std::vector<glm::vec3>& points, bool = true) const;
};

// While one lives, counts on this thread the numbers the readers above
// replaced by their fallback: a null (a non-finite value that was saved) or
// a number beyond its field's range. The level readers say so once a read.
class NumberFallbackCount
{
public:
    NumberFallbackCount();
    ~NumberFallbackCount();
    NumberFallbackCount(const NumberFallbackCount&) = delete;
    NumberFallbackCount& operator=(const NumberFallbackCount&) = delete;
    int Count() const { return m_Count; }
    // The counted numbers in one sentence naming `source`; empty when none.
    std::string Note(const std::string& source) const;

private:
    friend void NoteNumberFallback();
    int m_Count = 0;
    NumberFallbackCount* m_Outer;
};

// One more number took its fallback (counted by the innermost live count).
void NoteNumberFallback();

// A record read through its field list (see WriteFields).
template <typename Record, typename Fields>
Record ReadFields(const Json& object, Fields fields)
{
    Record record;
    JsonFieldReader reader{object};
    fields(reader, record);
    return record;
}

} // namespace qel
