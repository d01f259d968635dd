// Triangle counts of OBJ and FBX files from a plain scan of their bytes.
#include "content/ImportSizeCheck.h"

#include "content/ImportPaths.h"
#include "content/ImportProgress.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace qel {

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::string_view kIndexArray = "PolygonVertexIndex";
// After the name: ": *<count>" in ASCII FBX, or the array's type code 'i'
// and its 32-bit little-endian length in binary FBX.
constexpr std::size_t kAfterName = 24;
constexpr unsigned kCornersPerTriangle = 3;
constexpr std::string_view kBinaryFbxSignature = "Kaydara FBX Binary";

// Calls scan on the file's bytes, chunk by chunk; scan answers how many
// bytes at its end (at most overlap) it wants to see again with the next.
// Between chunks (a few milliseconds each) the progress is told and a
// cancel stops the scan.
template <typename Scan>
void ScanFile(const std::string& path, std::size_t overlap, ImportProgress* progress, Scan&& scan)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(kChunkBytes + overlap);
    std::size_t kept = 0;
    std::error_code ec;
    const double size = static_cast<double>(std::filesystem::file_size(path, ec));
    double read = 0.0;
    while (in) {
        if (progress != nullptr) {
            if (progress->Cancelled()) return;
            // A file still growing is counted against its size at the start.
            progress->SetFraction(size > 0.0 ? static_cast<float>(std::min(read / size, 1.0)) : 0.0f);
        }
        in.read(buffer.data() + kept, static_cast<std::streamsize>(buffer.size() - kept));
        read += static_cast<double>(in.gcount());
        const std::size_t size = kept + static_cast<std::size_t>(in.gcount());
        const bool last = !in;
        kept = std::min(size, scan(std::string_view(buffer.data(), size), last));
        std::memmove(buffer.data(), buffer.data() + size - kept, kept);
    }
}

// Every "f" line's corners, counted byte by byte, so a line of any length counts.
std::uint64_t CountObjTriangles(const std::string& path, ImportProgress* progress)
{
    std::uint64_t triangles = 0;
    std::uint64_t corners = 0;
    std::uint64_t column = 0;
    bool faceLine = false;  // the line starts with "f" and a blank
    bool startsWithF = false;
    bool blankBefore = false;
    const auto endLine = [&] {
        if (faceLine && corners >= kCornersPerTriangle) triangles += corners - 2;
        corners = column = 0;
        faceLine = startsWithF = false;
    };
    ScanFile(path, 0, progress, [&](std::string_view text, bool last) -> std::size_t {
        for (const char c : text) {
            if (c == '\n') {
                endLine();
                continue;
            }
            const bool blank = c == ' ' || c == '\t' || c == '\r';
            if (column == 0) startsWithF = c == 'f';
            else if (column == 1) faceLine = startsWithF && blank;
            else if (faceLine && !blank && blankBefore) ++corners;
            blankBefore = blank;
            ++column;
        }
        if (last) endLine();
        return 0;
    });
    return triangles;
}

// The index count that follows the array's name, in either FBX form.
std::uint64_t IndexCountAfter(std::string_view after)
{
    if (!after.empty() && after[0] == 'i' && after.size() >= 5) {
        std::uint64_t count = 0;
        for (int b = 4; b >= 1; --b) count = (count << 8) | static_cast<unsigned char>(after[b]);
        return count;
    }
    const std::size_t star = after.find('*');
    if (star == std::string_view::npos || after.substr(0, star).find_first_not_of(": \t") != std::string_view::npos)
        return 0;
    std::uint64_t count = 0;
    constexpr std::uint64_t kMaxCount = std::uint64_t{1} << 60;  // no digit run can overflow
    for (std::size_t i = star + 1; i < after.size() && after[i] >= '0' && after[i] <= '9' && count < kMaxCount; ++i)
        count = count * 10 + static_cast<unsigned>(after[i] - '0');
    return count;
}

std::uint64_t CountFbxTriangles(const std::string& path, ImportProgress* progress)
{
    std::uint64_t indices = 0;
    const std::size_t overlap = kIndexArray.size() + kAfterName;
    ScanFile(path, overlap, progress, [&](std::string_view text, bool last) -> std::size_t {
        // A name that starts in the repeated tail is counted with the next chunk.
        const std::size_t limit = last ? text.size() : text.size() - std::min(text.size(), overlap);
        for (std::size_t at = text.find(kIndexArray); at != std::string_view::npos && at < limit;
             at = text.find(kIndexArray, at + 1))
            indices += IndexCountAfter(text.substr(at + kIndexArray.size(), kAfterName));
        return last ? 0 : overlap;
    });
    return indices / kCornersPerTriangle;
}

} // namespace

bool IsTextFbx(const std::string& path)
{
    if (LowerCaseExtension(path) != ".fbx" || !NotARegularFile(path).empty()) return false;
    std::ifstream in(path, std::ios::binary);
    std::string head(kBinaryFbxSignature.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return head != kBinaryFbxSignature;
}

std::uint64_t CheapTriangleCount(const std::string& path, ImportProgress* progress)
{
    if (!NotARegularFile(path).empty()) return 0;
    const std::string extension = LowerCaseExtension(path);
    if (extension == ".obj") return CountObjTriangles(path, progress);
    if (extension == ".fbx") return CountFbxTriangles(path, progress);
    return 0;
}

} // namespace qel
