// Shared test helpers: temporary folders, running a built program in a
// sandboxed working folder, reading stub call records and PNG screenshots,
// scoped environment variables, a hidden OpenGL 4.1 window for GL tests and
// a Dear ImGui context for UI code tested without a window.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace qel::test {

// A build with the address sanitizer, whose allocator reports and ends the
// process where others throw std::bad_alloc, and which cannot run under an
// address-space limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// A build with the thread sanitizer, whose runtime ends a child under an
// address-space limit before any allocation can throw.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

// True when message is what the editor says of an importer whose allocation
// failed: before, then its own words where the allocation throws; under a
// sanitizer that ends the process first, that the importer stopped (with
// exit code 1 under the address sanitizer), then ")".
bool IsImporterOutOfMemory(const std::string& message, const std::string& before, const std::string& ownWords);

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(const std::string& rel) const { return m_Path / rel; }

private:
    std::filesystem::path m_Path;
};

void WriteFile(const std::filesystem::path& path, const std::string& content);
std::string ReadFile(const std::filesystem::path& path);

// A named pipe at `path` for as long as the object lives. A reader that opens
// it is counted and let go at once (it reads end of file), so code that
// wrongly opens it fails a test instead of hanging it.
class Fifo
{
public:
    explicit Fifo(std::filesystem::path path);
    ~Fifo();
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::string String() const { return m_Path.string(); }
    // How many times a reader has opened it so far.
    int Opens() const { return m_Opens.load(); }

private:
    std::filesystem::path m_Path;
    std::atomic<int> m_Opens{0};
    std::atomic<bool> m_Stop{false};
    std::thread m_Watcher;
};

// Polls `done` until it holds; false when `limit` passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// The wait status of the child pid once it has ended; nothing when it still
// runs after limit (it is left running). A pid that is no child of this
// process reads as an exit with code 0.
std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds limit);

// WaitForEnd, but a child still running after limit is killed and reaped,
// so no test leaves it behind; nothing is answered for it.
std::optional<int> EndedWithin(pid_t pid, std::chrono::milliseconds limit);

// The running processes whose parent is parent.
std::vector<pid_t> ChildrenOf(pid_t parent);

// Runs work in a child process that has a fresh tmpfs of diskBytes at
// folder, in a mount namespace of its own (made read-only before the work,
// when asked): no other process sees the disk, and it goes with the child
// however the test ends. Answers the text work returned (a text saying so
// when the child crashed or hung); nothing when this machine lets no test
// mount a disk.
std::optional<std::string> OnOwnDisk(const std::filesystem::path& folder, std::size_t diskBytes, bool readOnly,
                                     const std::function<std::string()>& work);

// While it lives this process takes in its descendants whose parent dies
// (instead of init), so a test can wait for them.
class ChildSubreaper
{
public:
    ChildSubreaper();
    ~ChildSubreaper();
    ChildSubreaper(const ChildSubreaper&) = delete;
    ChildSubreaper& operator=(const ChildSubreaper&) = delete;
};

struct RunResult
{
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs a built program the way a user would, but sandboxed: the working
// folder is `cwd` (a fresh temporary folder by default) with its own HOME,
// QEL_PROJECT, the stub zenity/xdg-open first on PATH recording into
// `stubLog`, and audio on OpenAL's null device.
class ProgramRun
{
public:
    explicit ProgramRun(std::string exe = QEL_ENGINE_EXE);

    ProgramRun& Arg(std::string a);
    ProgramRun& Env(const std::string& key, const std::string& value);
    ProgramRun& Unset(const std::string& key);
    // Hands each line of standard output to onLine as it arrives (without
    // its newline), while the program runs; RunResult::out still holds all.
    ProgramRun& OnOutputLine(std::function<void(const std::string& line)> onLine);
    // The limit holds for a start and a few frames of the editor under the
    // sanitizers on a machine three times slower than a busy one.
    RunResult Run(int timeoutSeconds = 300);

    const std::filesystem::path& Cwd() const { return m_Dir.Path(); }
    std::filesystem::path StubLog() const { return m_Dir.Path() / "stub-log"; }
    std::filesystem::path Home() const { return m_Dir.Path() / "home"; }

private:
    TempDir m_Dir;
    std::string m_Exe;
    std::vector<std::string> m_Args;
    std::map<std::string, std::string> m_Env;
    std::vector<std::string> m_Unset;
    std::function<void(const std::string& line)> m_OnLine;
};

// The frames a program run with QEL_TEST_FRAME_COUNTER=counter has presented
// so far; 0 before its first.
std::int64_t FramesPresented(const std::filesystem::path& counter);

// The argument lists of each recorded call of a stub ("zenity", "xdg-open"),
// oldest first.
std::vector<std::vector<std::string>> StubCalls(const std::filesystem::path& stubLog, const std::string& name);

// The one error box a run showed, as "title: text" from the stub zenity's
// arguments; empty when it showed none or more than one.
std::string OnlyErrorBox(const std::filesystem::path& stubLog);

// Counts lines of text that contain needle.
int CountLines(const std::string& text, const std::string& needle);

// UTF-8 text as a font of Latin-1 alone shows it: every letter beyond
// U+00FF becomes "?".
std::string QuestionMarksBeyondLatin1(const std::string& text);

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // top row first

    bool Empty() const { return width == 0; }
    const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    // Mean colour (r, g, b, a, 0..255) over a rectangle.
    std::vector<double> Mean(int x0, int y0, int w, int h) const;
};

Image LoadPng(const std::filesystem::path& path);

// Pixels where a channel of a and b differs by more than tolerance (8-bit
// steps); every pixel when the sizes differ.
int CountDifferentPixels(const Image& a, const Image& b, int tolerance);

// Pixels in the rectangle whose colour (r, g, b) passes the test.
template <typename Pred>
int CountPixels(const Image& img, int x0, int y0, int w, int h, Pred pred)
{
    int count = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint8_t* p = img.At(x, y);
            if (pred(p[0], p[1], p[2])) ++count;
        }
    return count;
}

// Pixels in the rectangle whose colour passes the test in a and not in b, or
// in b and not in a: text drawn differently, whatever lies behind it.
template <typename Pred>
int CountPixelsApart(const Image& a, const Image& b, int x0, int y0, int w, int h, Pred pred)
{
    int count = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint8_t* p = a.At(x, y);
            const std::uint8_t* q = b.At(x, y);
            if (pred(p[0], p[1], p[2]) != pred(q[0], q[1], q[2])) ++count;
        }
    return count;
}

// The smallest rectangle holding the pixels of a rectangle whose colour
// passes the test (count 0: none do).
struct PixelBounds
{
    int minX = 0, minY = 0, maxX = -1, maxY = -1;  // inclusive
    int count = 0;
};

template <typename Pred>
PixelBounds FindPixels(const Image& img, int x0, int y0, int w, int h, Pred pred)
{
    PixelBounds b;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint8_t* p = img.At(x, y);
            if (!pred(p[0], p[1], p[2])) continue;
            b.minX = b.count == 0 ? x : std::min(b.minX, x);
            b.minY = b.count == 0 ? y : std::min(b.minY, y);
            b.maxX = std::max(b.maxX, x);
            b.maxY = std::max(b.maxY, y);
            ++b.count;
        }
    return b;
}

// A hidden 4.1 core window made current, with the loader set up. Tests that
// need GL create one in SetUp; it fails the test when no display is there.
class GlContext
{
public:
    GlContext(int width = 256, int height = 256);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool Ok() const { return m_Window != nullptr; }
    void* Handle() const { return m_Window; }
    // Reads the back buffer (or the bound read framebuffer) as top-row-first RGBA.
    Image ReadPixels(int width, int height) const;

private:
    void* m_Window = nullptr;
};

// A Dear ImGui context of its own with the default font built and a display
// size, destroyed with the object: frames of UI code without a window.
class ImGuiContextScope
{
public:
    ImGuiContextScope();
    ~ImGuiContextScope();
    ImGuiContextScope(const ImGuiContextScope&) = delete;
    ImGuiContextScope& operator=(const ImGuiContextScope&) = delete;
};

// Sets or unsets environment variables for the lifetime of the object and
// puts every one back as it was on destruction.
class ScopedEnv
{
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const std::string& key, const std::string& value);
    void Unset(const std::string& key);

private:
    void Remember(const std::string& key);

    std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
};

} // namespace qel::test
