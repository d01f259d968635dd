// Export progress, stop requests and failure texts.
#include "content/ExportRun.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace qel {

namespace {

// 2 to the 20th bytes, so Megabytes(1572864) gives "1.5 MB".
constexpr double kBytesPerMegabyte = 1048576.0;

} // namespace

// ---- Progress ------------------------------------------------------------------

void ExportProgress::Add(std::uint64_t bytes)
{
    // The new total comes from the atomic add itself, so the observer gets the count that includes
    // this step even while other threads add at the same time.
    const std::uint64_t written = m_Written += bytes;
    if (m_Observer) m_Observer(written);
    // Checked only after the bytes are counted and reported, so a cancel never hides bytes already
    // written.
    Check();
}

void ExportProgress::Check() const
{
    if (m_Cancel) throw ExportCancelled{};
}

float ExportProgress::Fraction() const
{
    const std::uint64_t total = m_Total;
    // A total of 0 means SetTotal was never given a size, and -1 tells the caller the share is
    // unknown.
    if (total == 0) return -1.0f;
    const double fraction = static_cast<double>(m_Written) / static_cast<double>(total);
    // Capped because the bytes written can pass the expected total: 150 of 100 gives 1, not 1.5.
    return static_cast<float>(fraction < 1.0 ? fraction : 1.0);
}

// ---- Created folders -----------------------------------------------------------

CreatedFolders::CreatedFolders(const fs::path& folder, std::error_code& ec)
{
    // Climbs from the folder to its first existing ancestor, recording each missing one deepest
    // first: for "/out/a/b" with only "/out" present, it records "b" then "a". symlink_status
    // makes a dangling link count as existing, so it is never recorded.
    for (fs::path p = folder; p.has_relative_path() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path())
        m_Created.push_back(p);
    fs::create_directories(folder, ec);
}

CreatedFolders::~CreatedFolders()
{
    std::error_code ec;
    // Deepest first, so each parent is already empty when its turn comes; remove fails on a folder
    // that is not empty, and that error is dropped.
    for (const fs::path& p : m_Created) fs::remove(p, ec);  // only while empty
}

// ---- Failures ------------------------------------------------------------------

std::string FailureText(const std::string& action, const fs::path& path, int error)
{
    // An errno of 0 is reported as EIO, so the text always gives a reason.
    return "Could not " + action + " " + path.string() + ": " +
           std::generic_category().message(error != 0 ? error : EIO) + ".";
}

void FailStep(const std::string& action, const fs::path& path, int error)
{
    throw ExportFailure(FailureText(action, path, error));
}

void FailStep(const std::string& action, const fs::path& path, const std::error_code& ec)
{
    throw ExportFailure("Could not " + action + " " + path.string() + ": " + ec.message() + ".");
}

std::string ExportErrorText(const std::exception& e)
{
    // A file-system error's own what() carries the library's prefix, so the message is rebuilt
    // from its paths and error code.
    if (const auto* fsError = dynamic_cast<const fs::filesystem_error*>(&e)) {
        std::string paths = fsError->path1().string();
        if (!fsError->path2().empty()) paths += " and " + fsError->path2().string();
        return "Could not export " + paths + ": " + fsError->code().message() + ".";
    }
    return e.what();
}

std::string Megabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / kBytesPerMegabyte);
    return text;
}

} // namespace qel
