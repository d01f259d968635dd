// FBX files written from scratch for model import tests and benchmarks:
// nodes with their properties and number arrays, streamed in either of the
// format's two forms (binary 7400 or text), so a model of any size is
// written without being held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qel::test {

// A node property as each form spells it.
struct FbxProperty
{
    std::string binary;
    std::string text;
};

FbxProperty FbxInt(std::int32_t value);
FbxProperty FbxLong(std::int64_t value);
FbxProperty FbxDouble(double value);
FbxProperty FbxText(const std::string& value);
// A binary-only array property of type 'd' or 'i' whose header claims
// claimedCount elements, holding values (already in the type's bytes) as
// zlib data (a loader sizes its buffer from the claim).
FbxProperty FbxZlibArray(char type, std::uint32_t claimedCount, const std::string& values);

class FbxWriter
{
public:
    enum class Form { Binary, Text };

    // Writes the file's header; out must be seekable in the binary form.
    FbxWriter(std::ostream& out, Form form);
    FbxWriter(const FbxWriter&) = delete;
    FbxWriter& operator=(const FbxWriter&) = delete;

    // A node that holds other nodes: Begin, the children, then End.
    void Begin(const std::string& name, const std::vector<FbxProperty>& properties = {});
    void End();
    // A node without children.
    void Leaf(const std::string& name, const std::vector<FbxProperty>& properties);
    // A node holding one array of count numbers, value(i) giving each.
    void DoubleArray(const std::string& name, std::uint64_t count, const std::function<double(std::uint64_t)>& value);
    void IntArray(const std::string& name, std::uint64_t count,
                  const std::function<std::int32_t(std::uint64_t)>& value);
    // Closes the top level.
    void Finish();
    // A file's one mesh: BeginMesh opens "Objects" and its geometry;
    // FinishMesh closes both with a model that holds the geometry, and the
    // file.
    void BeginMesh(const std::string& name);
    void FinishMesh(const std::string& name);

private:
    void Open(const std::string& name, const std::vector<FbxProperty>& properties, std::uint64_t propertyBytes,
              std::size_t propertyCount);
    void Close(bool childList);
    template <typename T>
    void Array(const std::string& name, char type, std::uint64_t count, const std::function<T(std::uint64_t)>& value);

    std::ostream& m_Out;
    Form m_Form;
    std::vector<std::streampos> m_Open;  // binary: where each open node's end offset goes
};

} // namespace qel::test
