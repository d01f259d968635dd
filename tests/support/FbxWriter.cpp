// Binary FBX records: a node is its end offset, property count and property
// bytes, its name, its properties, then its children closed by a null
// record. Text FBX spells the same tree as "Name: properties { ... }".
#include "FbxWriter.h"

#include <charconv>
#include <cstring>

namespace qel::test {

namespace {

// Three 32-bit zero fields and a zero name length, matching the 4 + 4 + 4 + 1 bytes of the head
// Open writes.
constexpr std::size_t kNullRecordBytes = 13;  // closes a list of child nodes
// Written right after the 23-byte magic, so the first node starts at byte 27.
constexpr std::uint32_t kVersion = 7400;
constexpr std::size_t kChunkBytes = 1 << 20;  // arrays are streamed in pieces of about this size
constexpr int kTextDigits = 7;                // significant digits of a number in the text form
// The ids of the one mesh's geometry and model, which the connections name.
constexpr std::int64_t kGeometryId = 1000;
constexpr std::int64_t kModelId = 2000;

template <typename T>
void Put(std::string& out, T value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);  // little-endian, as the format is
    out.append(bytes, sizeof value);
}

// zlib's wrapper around one stored (uncompressed) deflate block.
std::string Zlib(const std::string& data)
{
    std::string z = "\x78\x01\x01";
    // A stored block gives its length, then that length's one's complement, as 16-bit values; e.g.
    // 72 bytes of data give 0x0048 then 0xFFB7.
    Put(z, static_cast<std::uint16_t>(data.size()));
    Put(z, static_cast<std::uint16_t>(~data.size()));
    z += data;
    // Adler-32 of the data: for "ab", a goes 98 then 196 and b goes 98 then 294, giving (294 <<
    // 16) | 196, appended most significant byte first.
    std::uint32_t a = 1, b = 0;
    for (const char c : data) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8) z += static_cast<char>((adler >> shift) & 0xFF);
    return z;
}

void PutText(std::string& out, double value)
{
    char text[32];
    // General format to seven significant digits: 0.1 stays "0.1", 1234567.8 becomes "1234568".
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, kTextDigits).ptr;
    out.append(text, end);
}

void PutText(std::string& out, std::int32_t value)
{
    char text[16];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

} // namespace

FbxProperty FbxInt(std::int32_t value)
{
    // The binary form opens with the one-letter type code, then the raw value: FbxInt(1003) is "I"
    // and four bytes, its text "1003".
    FbxProperty p{"I", std::to_string(value)};
    Put(p.binary, value);
    return p;
}

FbxProperty FbxLong(std::int64_t value)
{
    FbxProperty p{"L", std::to_string(value)};
    Put(p.binary, value);
    return p;
}

FbxProperty FbxDouble(double value)
{
    FbxProperty p{"D", {}};
    PutText(p.text, value);
    Put(p.binary, value);
    return p;
}

FbxProperty FbxText(const std::string& value)
{
    // Binary is "S", a 32-bit length and the characters, so "Mesh" takes 9 bytes; the text wraps
    // it in double quotes.
    FbxProperty p{"S", "\"" + value + "\""};
    Put(p.binary, static_cast<std::uint32_t>(value.size()));
    p.binary += value;
    return p;
}

FbxProperty FbxZlibArray(char type, std::uint32_t claimedCount, const std::string& values)
{
    // The text form stays empty. Binary is the type code, claimedCount, encoding 1, the zlib size
    // and the zlib data; nine doubles (72 bytes) make 83 bytes of zlib and 96 in all.
    FbxProperty p{std::string(1, type), {}};
    const std::string z = Zlib(values);
    Put(p.binary, claimedCount);
    Put(p.binary, std::uint32_t{1});  // zlib encoding
    Put(p.binary, static_cast<std::uint32_t>(z.size()));
    p.binary += z;
    return p;
}

FbxWriter::FbxWriter(std::ostream& out, Form form) : m_Out(out), m_Form(form)
{
    if (m_Form == Form::Text) {
        m_Out << "; FBX 7.4.0 project file\n";
        return;
    }
    // The length is passed because the literal holds NUL bytes that would otherwise end the
    // string.
    std::string header("Kaydara FBX Binary  \0\x1a\0", 23);
    Put(header, kVersion);
    m_Out << header;
}

void FbxWriter::Begin(const std::string& name, const std::vector<FbxProperty>& properties)
{
    // In binary the children follow straight after the properties; in text they go in a brace
    // block.
    Open(name, properties, 0, properties.size());
    if (m_Form == Form::Text) m_Out << " {\n";
}

void FbxWriter::End() { Close(true); }

void FbxWriter::Leaf(const std::string& name, const std::vector<FbxProperty>& properties)
{
    Open(name, properties, 0, properties.size());
    if (m_Form == Form::Text) m_Out << "\n";
    // A leaf gets no null record and, in text, no braces.
    Close(false);
}

void FbxWriter::DoubleArray(const std::string& name, std::uint64_t count,
                            const std::function<double(std::uint64_t)>& value)
{
    Array<double>(name, 'd', count, value);
}

void FbxWriter::IntArray(const std::string& name, std::uint64_t count,
                         const std::function<std::int32_t(std::uint64_t)>& value)
{
    Array<std::int32_t>(name, 'i', count, value);
}

// This last null record ends the top-level node list, so nothing is written after it.
void FbxWriter::Finish()
{
    if (m_Form == Form::Binary) m_Out << std::string(kNullRecordBytes, '\0');
    m_Out.flush();
}

void FbxWriter::BeginMesh(const std::string& name)
{
    Begin("Objects");
    Begin("Geometry", {FbxLong(kGeometryId), FbxText("Geometry::" + name), FbxText("Mesh")});
}

// The first End closes the geometry; the model sits beside it inside Objects, which the third End
// closes; the connections link the model to the root (id 0) and the geometry to the model, and the
// file is then finished.
void FbxWriter::FinishMesh(const std::string& name)
{
    End();
    Begin("Model", {FbxLong(kModelId), FbxText("Model::" + name), FbxText("Mesh")});
    End();
    End();
    Begin("Connections");
    Leaf("C", {FbxText("OO"), FbxLong(kModelId), FbxLong(0)});
    Leaf("C", {FbxText("OO"), FbxLong(kGeometryId), FbxLong(kModelId)});
    End();
    Finish();
}

// ---- Helpers -------------------------------------------------------------------

void FbxWriter::Open(const std::string& name, const std::vector<FbxProperty>& properties,
                     std::uint64_t propertyBytes, std::size_t propertyCount)
{
    // m_Open serves both forms: in text its size is the nesting depth, in binary each entry is
    // where that node's record starts.
    const std::string indent(m_Open.size(), '\t');
    m_Open.push_back(m_Out.tellp());
    std::string head;
    if (m_Form == Form::Text) {
        head = indent + name + ":";
        for (std::size_t i = 0; i < properties.size(); ++i) head += (i == 0 ? " " : ", ") + properties[i].text;
        m_Out << head;
        return;
    }
    // propertyBytes starts from the caller's value (Array passes its own array's size along with
    // no properties) and gains each property's binary size.
    for (const FbxProperty& p : properties) propertyBytes += p.binary.size();
    Put(head, std::uint32_t{0});  // end offset, set by Close
    Put(head, static_cast<std::uint32_t>(propertyCount));
    Put(head, static_cast<std::uint32_t>(propertyBytes));
    // The name's length takes a single byte.
    head += static_cast<char>(name.size());
    head += name;
    for (const FbxProperty& p : properties) head += p.binary;
    m_Out << head;
}

void FbxWriter::Close(bool childList)
{
    // The record's first field is patched at start with the stream's absolute position after the
    // node; writing then resumes at that end.
    const std::streampos start = m_Open.back();
    m_Open.pop_back();
    if (m_Form == Form::Text) {
        if (childList) m_Out << std::string(m_Open.size(), '\t') << "}\n";
        return;
    }
    // Only a node that held a child list gets the null record.
    if (childList) m_Out << std::string(kNullRecordBytes, '\0');
    const std::streampos end = m_Out.tellp();
    std::string offset;
    Put(offset, static_cast<std::uint32_t>(end));
    m_Out.seekp(start);
    m_Out << offset;
    m_Out.seekp(end);
}

template <typename T>
void FbxWriter::Array(const std::string& name, char type, std::uint64_t count,
                      const std::function<T(std::uint64_t)>& value)
{
    std::string chunk;
    if (m_Form == Form::Text) {
        Open(name, {{{}, "*" + std::to_string(count)}}, 0, 1);
        chunk = " {\n" + std::string(m_Open.size(), '\t') + "a: ";
    } else {
        // The one property is its type code, three 32-bit header words and the data: 1000 doubles
        // give 1 + 12 + 8000 = 8013 bytes, counted before any value is made.
        Open(name, {}, 1 + 3 * sizeof(std::uint32_t) + count * sizeof(T), 1);
        chunk = type;
        Put(chunk, static_cast<std::uint32_t>(count));
        Put(chunk, std::uint32_t{0});  // plain, not compressed
        Put(chunk, static_cast<std::uint32_t>(count * sizeof(T)));
    }
    // Once chunk reaches kChunkBytes it is written out and emptied, so memory stays near that size
    // whatever count is.
    for (std::uint64_t i = 0; i < count; ++i) {
        if (m_Form == Form::Binary) {
            Put(chunk, value(i));
        } else {
            if (i > 0) chunk += ',';
            PutText(chunk, value(i));
        }
        if (chunk.size() >= kChunkBytes) {
            m_Out << chunk;
            chunk.clear();
        }
    }
    // m_Open still holds this node, so its closing brace is indented one level less.
    if (m_Form == Form::Text) chunk += "\n" + std::string(m_Open.size() - 1, '\t') + "}\n";
    m_Out << chunk;
    Close(false);
}

} // namespace qel::test
