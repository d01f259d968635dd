// What a running export shares with whoever started it: the bytes written
// so far against the bytes expected, and a request to stop that the export
// answers at its next step. Also how both exports stop: a failing step
// with its reason in plain words, or a stop that was asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace qel {

// ---- Types ------------------------------------------------------------------

// Written by the export (on any thread), read and cancelled by the editor.
class ExportProgress
{
public:
    // Called by the export after every step with the bytes written so far
    // (on the export's thread); tests hold a step here.
    using Observer = std::function<void(std::uint64_t written)>;

    ExportProgress() = default;
    explicit ExportProgress(Observer observer) : m_Observer(std::move(observer)) {}
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    void SetTotal(std::uint64_t bytes) { m_Total = bytes; }
    // Counts bytes written, then stops the export when it was asked to.
    void Add(std::uint64_t bytes);
    // Throws ExportCancelled once Cancel was called.
    void Check() const;

    std::uint64_t Written() const { return m_Written; }
    std::uint64_t Total() const { return m_Total; }
    // Written against total, at most 1; -1 while the total is unknown.
    float Fraction() const;
    void Cancel() { m_Cancel = true; }
    bool CancelRequested() const { return m_Cancel; }

private:
    std::atomic<std::uint64_t> m_Written{0};
    std::atomic<std::uint64_t> m_Total{0};
    std::atomic<bool> m_Cancel{false};
    Observer m_Observer;
};

// Thrown at an export's next step once it was asked to stop.
struct ExportCancelled
{
};

// A step that failed, its message already in plain words.
class ExportFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Creates a folder with its missing parents and removes those it created
// again (while empty) unless told to keep them: an export that fails or is
// cancelled leaves no folder it made.
class CreatedFolders
{
public:
    // ec: why the folder could not be created.
    CreatedFolders(const std::filesystem::path& folder, std::error_code& ec);
    ~CreatedFolders();
    CreatedFolders(const CreatedFolders&) = delete;
    CreatedFolders& operator=(const CreatedFolders&) = delete;

    void Keep() { m_Created.clear(); }

private:
    std::vector<std::filesystem::path> m_Created;  // deepest first
};

// ---- Public functions -----------------------------------------------------------

// "Could not <action> <path>: <the system's reason>", for errno `error`
// (an I/O error when it is 0).
std::string FailureText(const std::string& action, const std::filesystem::path& path, int error);
[[noreturn]] void FailStep(const std::string& action, const std::filesystem::path& path, int error);
[[noreturn]] void FailStep(const std::string& action, const std::filesystem::path& path, const std::error_code& ec);

// The message for any exception an export step let out: its own text for
// ours, the operation, path and reason for a file-system error, never the
// library's "filesystem error: ..." form.
std::string ExportErrorText(const std::exception& e);

// "12.3 MB" (2 to the 20th bytes to the MB).
std::string Megabytes(std::uint64_t bytes);

} // namespace qel
