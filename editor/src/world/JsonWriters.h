// Three sinks for writing JSON in one pass, so a record is described once:
// JsonTreeWriter builds a nlohmann value, JsonTextWriter prints the text
// straight away, byte for byte as PrintLevelJson would print that value
// (two-space indent, UTF-8 unescaped, invalid UTF-8 as U+FFFD, non-finite
// numbers as null) but without building the tree, and JsonBytesWriter keeps
// the calls as raw bytes, to tell cheaply whether a value would print the
// same. Members must be written in ascending key order, as the tree would
// sort them.
#pragma once

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
    JsonTextWriter() = default;
    // A writer of a value that stands `depth` levels deep in a larger text,
    // indented as it will be there (see Printed).
    explicit JsonTextWriter(std::size_t depth);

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
    // A value printed by a writer of the depth it stands at here.
    void Printed(std::string_view text);

    void Reserve(std::size_t bytes) { m_Out.reserve(bytes); }
    // Prints into buffer's memory (emptied first): a large text printed
    // again and again then takes no fresh pages.
    void Reuse(std::string buffer)
    {
        m_Out = std::move(buffer);
        m_Out.clear();
    }
    // Bytes printed so far.
    std::size_t Size() const { return m_Out.size(); }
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

// Each call as a tag and its argument's raw bytes, appended to a string the
// caller keeps: equal bytes mean equal calls, so a JsonTextWriter would
// print both values alike, without a number formatted.
class JsonBytesWriter
{
public:
    explicit JsonBytesWriter(std::string& out) : m_Out(out) {}

    void BeginObject() { m_Out += '{'; }
    void EndObject() { m_Out += '}'; }
    void BeginArray() { m_Out += '['; }
    void EndArray() { m_Out += ']'; }
    void Key(const char* key) { Text('k', key, std::char_traits<char>::length(key)); }
    void Key(const std::string& key) { Text('k', key.data(), key.size()); }
    void Number(double value) { Raw('n', value); }
    void Int(std::int64_t value) { Raw('i', value); }
    void UInt(std::uint64_t value) { Raw('u', value); }
    void Bool(bool value) { m_Out += value ? 't' : 'f'; }
    void String(const std::string& value) { Text('s', value.data(), value.size()); }

private:
    template <typename T>
    void Raw(char tag, T value)
    {
        m_Out += tag;
        m_Out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void Text(char tag, const char* text, std::size_t size)
    {
        Raw(tag, size);
        m_Out.append(text, size);
    }

    std::string& m_Out;
};

// Members and values for any of the writers.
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
