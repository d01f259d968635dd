// Binary FBX records: a node is its end offset, property count and property
// bytes, its name, its properties, then its children closed by a null
// record. Arrays carry zlib data made of one stored block.
#include "BinaryFbx.h"

#include <cstring>
#include <utility>
#include <vector>

namespace qel::test {

namespace {

constexpr std::size_t kNullRecordBytes = 13;  // closes a list of child nodes

template <typename T>
void Put(std::string& out, T value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);  // little-endian, as the format is
    out.append(bytes, sizeof value);
}

std::string Int(std::int32_t v)
{
    std::string p = "I";
    Put(p, v);
    return p;
}

std::string Long(std::int64_t v)
{
    std::string p = "L";
    Put(p, v);
    return p;
}

std::string Text(const std::string& text)
{
    std::string p = "S";
    Put(p, static_cast<std::uint32_t>(text.size()));
    return p + text;
}

// zlib's wrapper around one stored (uncompressed) deflate block.
std::string Zlib(const std::string& data)
{
    std::string z = "\x78\x01\x01";
    Put(z, static_cast<std::uint16_t>(data.size()));
    Put(z, static_cast<std::uint16_t>(~data.size()));
    z += data;
    std::uint32_t a = 1, b = 0;
    for (const char c : data) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8) z += static_cast<char>((adler >> shift) & 0xFF);
    return z;
}

// An array property of type 'd' or 'i', zlib-encoded (encoding 1).
std::string Array(char type, std::uint32_t claimed, const std::string& values)
{
    std::string p(1, type);
    const std::string z = Zlib(values);
    Put(p, claimed);
    Put(p, std::uint32_t{1});
    Put(p, static_cast<std::uint32_t>(z.size()));
    return p + z;
}

struct Node
{
    std::string name;
    std::vector<std::string> properties;
    std::vector<Node> children;
    bool hasChildList = false;
};

Node Leaf(const std::string& name, std::vector<std::string> properties) { return {name, std::move(properties), {}}; }

void Write(std::string& out, const Node& node)
{
    const std::size_t start = out.size();
    std::string properties;
    for (const std::string& p : node.properties) properties += p;
    Put(out, std::uint32_t{0});  // end offset, set below
    Put(out, static_cast<std::uint32_t>(node.properties.size()));
    Put(out, static_cast<std::uint32_t>(properties.size()));
    out += static_cast<char>(node.name.size());
    out += node.name + properties;
    if (node.hasChildList || !node.children.empty()) {
        for (const Node& child : node.children) Write(out, child);
        out.append(kNullRecordBytes, '\0');
    }
    const auto end = static_cast<std::uint32_t>(out.size());
    std::memcpy(&out[start], &end, sizeof end);
}

} // namespace

std::string TriangleFbxClaimingVertices(std::uint32_t claimedDoubles)
{
    std::string vertices;
    for (const double v : {0.0, 0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 100.0, 0.0}) Put(vertices, v);
    std::string corners;
    for (const std::int32_t i : {0, 1, -3}) Put(corners, i);

    const Node nodes[] = {
        {"FBXHeaderExtension", {}, {Leaf("FBXHeaderVersion", {Int(1003)}), Leaf("FBXVersion", {Int(7400)})}},
        {"Objects",
         {},
         {{"Geometry",
           {Long(1000), Text("Geometry::Triangle"), Text("Mesh")},
           {Leaf("Vertices", {Array('d', claimedDoubles, vertices)}),
            Leaf("PolygonVertexIndex", {Array('i', 3, corners)})}},
          {"Model", {Long(2000), Text("Model::Triangle"), Text("Mesh")}, {}, true}}},
        {"Connections",
         {},
         {Leaf("C", {Text("OO"), Long(2000), Long(0)}), Leaf("C", {Text("OO"), Long(1000), Long(2000)})}},
    };
    std::string out("Kaydara FBX Binary  \0\x1a\0", 23);
    Put(out, std::uint32_t{7400});
    for (const Node& node : nodes) Write(out, node);
    out.append(kNullRecordBytes, '\0');
    return out;
}

} // namespace qel::test
