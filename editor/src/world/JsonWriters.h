// Two sinks for writing JSON in one pass, so a record is described once:
// JsonTreeWriter builds a nlohmann value, JsonTextWriter prints the text
// straight away, byte for byte as PrintLevelJson would print that value
// (two-space indent, UTF-8 unescaped, invalid UTF-8 as U+FFFD, non-finite
// numbers as null) but without building the tree. Members must be written
// in ascending key order, as the tree would sort them.
#pragma once

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class JsonTreeWriter
{
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(const std::string& key);
    void Number(double value);
    void Int(std::int64_t value);
    void UInt(std::uint64_t value);
    void Bool(bool value);
    void String(const std::string& value);

    // The finished value (null when nothing was written).
    nlohmann::json Take() { return std::move(m_Root); }

private:
    nlohmann::json& Put(nlohmann::json value);

    nlohmann::json m_Root;
    std::vector<nlohmann::json*> m_Open;
    std::string m_Key;
};

class JsonTextWriter
{
public:
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(const std::string& key);
    void Number(double value);
    void Int(std::int64_t value);
    void UInt(std::uint64_t value);
    void Bool(bool value);
    void String(const std::string& value);

    void Reserve(std::size_t bytes) { m_Out.reserve(bytes); }
    std::string Take() { return std::move(m_Out); }

private:
    struct Level
    {
        bool isObject;
        std::size_t count;
    };

    void Open(char bracket);
    void Close(char bracket);
    // Starts the next array element or object member on its own line.
    void NextItem();
    void BeforeValue();
    void Quoted(const std::string& text);
    void Indent(std::size_t levels);

    std::string m_Out;
    std::vector<Level> m_Levels;
};

// Members and values for either writer.
template <typename W>
void WriteVec3(W& w, glm::vec3 v)
{
    w.BeginArray();
    w.Number(static_cast<double>(v.x));
    w.Number(static_cast<double>(v.y));
    w.Number(static_cast<double>(v.z));
    w.EndArray();
}

template <typename W>
void WriteMember(W& w, const char* key, glm::vec3 value)
{
    w.Key(key);
    WriteVec3(w, value);
}

template <typename W>
void WriteMember(W& w, const char* key, float value)
{
    w.Key(key);
    w.Number(static_cast<double>(value));
}

template <typename W>
void WriteMember(W& w, const char* key, int value)
{
    w.Key(key);
    w.Int(value);
}

template <typename W>
void WriteMember(W& w, const char* key, bool value)
{
    w.Key(key);
    w.Bool(value);
}

template <typename W>
void WriteMember(W& w, const char* key, const std::string& value)
{
    w.Key(key);
    w.String(value);
}

template <typename W>
void WriteMember(W& w, const char* key, const std::vector<glm::vec3>& points)
{
    w.Key(key);
    w.BeginArray();
    for (const glm::vec3& p : points) WriteVec3(w, p);
    w.EndArray();
}

// A literal would silently pick the bool overload.
template <typename W>
void WriteMember(W& w, const char* key, const char* value) = delete;

// Writes each visited field that is to be written.
template <typename W>
struct JsonFieldWriter
{
    W& writer;
    template <typename T>
    void operator()(const char* key, const T& value, bool written = true) const
    {
        if (written) WriteMember(writer, key, value);
    }
};

// A record as an object, its members given by a field list: a callable
// taking (visitor, record) that calls visitor(key, field[, written]) for
// each field in ascending key order.
template <typename W, typename Record, typename Fields>
void WriteFields(W& w, const Record& record, Fields fields)
{
    w.BeginObject();
    JsonFieldWriter<W> visitor{w};
    fields(visitor, record);
    w.EndObject();
}

} // namespace qel
