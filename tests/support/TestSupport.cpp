// Implementation of the shared test helpers.
#include "TestSupport.h"

#include "core/FileDescriptor.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The test process's own environment, which Run merges into each child's.
extern char** environ;

namespace qel::test {

// The name joins the pid, a counter shared by all threads and a random number. The loop repeats
// while create_directory returns false for an existing folder; any other failure throws.
TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        m_Path = base / ("qel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                         std::to_string(rd() % 100000));
        if (std::filesystem::create_directory(m_Path)) break;
    }
}

// Uses the error_code overload, so a folder that cannot be removed is left behind instead of
// throwing from a destructor.
TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
}

// Creates any missing parent folders, then writes the bytes unchanged, replacing an existing file.
void WriteFile(const std::filesystem::path& path, const std::string& content)
{
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Checks done before the deadline, so a condition already true returns true even with a zero
// limit. Otherwise it polls every millisecond until the deadline passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Returns the raw wait status, for WIFEXITED and friends, or nullopt once the limit passes. Calls
// interrupted by a signal are retried. Any other failure, such as a pid that is no longer a child,
// answers 0, which reads as a normal exit with code 0.
std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return 0;  // not a child (any more): nothing to wait for
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Scans the numeric entries of /proc for processes whose parent is parent. A process that vanishes
// mid-scan gives an empty stat line and is skipped.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(it->path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid ...: the name may hold spaces and brackets.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
    }
    return children;
}

// On timeout the process is killed and reaped within a second limit, but the answer stays nullopt,
// so callers see the timeout.
std::optional<int> EndedWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const std::optional<int> ended = WaitForEnd(pid, limit);
    if (!ended) {
        ::kill(pid, SIGKILL);
        WaitForEnd(pid, limit);
    }
    return ended;
}

// Runs work in a forked child with folder mounted as a fresh tmpfs of diskBytes, read-only if
// asked. The child's string comes back through a file in a folder created before the fork, outside
// folder. Any mount step failing gives nullopt, so the test can skip.
std::optional<std::string> OnOwnDisk(const std::filesystem::path& folder, std::size_t diskBytes, bool readOnly,
                                     const std::function<std::string()>& work)
{
    constexpr int kNoMount = 77;
    const TempDir answer;
    const std::filesystem::path answerFile = answer / "answer";
    std::filesystem::create_directories(folder);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string size = "size=" + std::to_string(diskBytes);
        // The new mount namespace, with / made private recursively, keeps the tmpfs from showing
        // in the parent's view of folder.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0 ||
            (readOnly && ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0))
            ::_exit(kNoMount);
        // _exit ends the child without unwinding this frame, so the child's copy of answer never
        // removes the folder the parent reads.
        WriteFile(answerFile, work());
        ::_exit(0);
    }
    const std::optional<int> status = EndedWithin(pid, std::chrono::seconds(60));
    // Only exit code 77 means the disk could not be set up. A crash, a timeout or another code
    // falls through to the failing answer below.
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == kNoMount) return std::nullopt;
    // An answer no test expects, so the test fails rather than skips.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return "the work on its own disk did not end well";
    return ReadFile(answerFile);
}

// While this object lives, orphaned descendants are reparented to the test process, so ChildrenOf
// and WaitForEnd can reach grandchildren.
ChildSubreaper::ChildSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

ChildSubreaper::~ChildSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

Fifo::Fifo(std::filesystem::path path) : m_Path(std::move(path))
{
    // mkfifo fails, and the constructor throws, when the path already exists.
    if (::mkfifo(m_Path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + m_Path.string());
    // Counts in m_Opens each poll that found a reader, every 5 ms, until m_Stop is set.
    m_Watcher = std::thread([this] {
        constexpr auto kPoll = std::chrono::milliseconds(5);
        while (!m_Stop) {
            // A non-blocking open for writing succeeds only while a reader has
            // it open; closing at once hands that reader end of file.
            const int fd = ::open(m_Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ++m_Opens;
                ::close(fd);
            }
            std::this_thread::sleep_for(kPoll);
        }
    });
}

Fifo::~Fifo()
{
    // The thread uses this object, so it is stopped and joined before the path is removed.
    m_Stop = true;
    m_Watcher.join();
    std::error_code ec;
    std::filesystem::remove(m_Path, ec);
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stub folder comes first in PATH, so stub programs are found before real ones and log their
// calls to QEL_STUB_LOG. HOME, the config folder and the project all lie in the run's own folder,
// and OpenAL uses its null driver with logging off.
ProgramRun::ProgramRun(std::string exe) : m_Exe(std::move(exe))
{
    std::filesystem::create_directories(Home());
    std::filesystem::create_directories(m_Dir.Path() / "project");
    const char* path = std::getenv("PATH");
    m_Env["PATH"] = std::string(QEL_STUB_DIR) + ":" + (path ? path : "/usr/bin:/bin");
    m_Env["HOME"] = Home().string();
    m_Env["XDG_CONFIG_HOME"] = (Home() / ".config").string();
    m_Env["QEL_PROJECT"] = (m_Dir.Path() / "project").string();
    m_Env["QEL_STUB_LOG"] = StubLog().string();
    m_Env["ALSOFT_DRIVERS"] = "null";
    m_Env["ALSOFT_LOGLEVEL"] = "0";
    // The programs load the GL driver, whose allocations live until exit.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Appended last, so this setting overrides any detect_leaks already in the inherited options.
    m_Env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
}

ProgramRun& ProgramRun::Arg(std::string a)
{
    m_Args.push_back(std::move(a));
    return *this;
}

ProgramRun& ProgramRun::Env(const std::string& key, const std::string& value)
{
    m_Env[key] = value;
    return *this;
}

ProgramRun& ProgramRun::Unset(const std::string& key)
{
    // Also recorded in m_Unset, so Run drops the inherited variable too. A later Env call for the
    // same key sets it again, because m_Env is applied after the removals.
    m_Env.erase(key);
    m_Unset.push_back(key);
    return *this;
}

ProgramRun& ProgramRun::OnOutputLine(std::function<void(const std::string& line)> onLine)
{
    // Once set, Run sends stdout through a pipe and hands over lines as they arrive, instead of
    // reading a file at the end.
    m_OnLine = std::move(onLine);
    return *this;
}

namespace {

// Reads fd until its end or the deadline, handing each whole line to onLine
// as it arrives; answers everything read.
std::string ReadLinesUntil(int fd, std::chrono::steady_clock::time_point deadline,
                           const std::function<void(const std::string& line)>& onLine)
{
    std::string all;
    std::size_t lineStart = 0;
    for (char chunk[4096];;) {
        // The time left is clamped at 0, so after the deadline poll only checks for data already
        // there.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (polled < 0 && errno == EINTR) continue;
        // A timeout, a poll error, end of file or a read error each end the reading. A last line
        // without a newline is returned but never handed to onLine.
        if (polled <= 0) return all;
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return all;
        all.append(chunk, static_cast<std::size_t>(got));
        // lineStart marks the first character not yet handed over. A line split across two reads
        // is handed over once its newline arrives.
        for (std::size_t end = all.find('\n', lineStart); end != std::string::npos; end = all.find('\n', lineStart)) {
            onLine(all.substr(lineStart, end - lineStart));
            lineStart = end + 1;
        }
    }
}

} // namespace

RunResult ProgramRun::Run(int timeoutSeconds)
{
    // Environment: ours first, then the inherited variables we do not set.
    std::map<std::string, std::string> env;
    // Inherited variables first, minus those unset, then ours override. Example: inherited
    // PATH=/bin with our PATH=stub:/bin gives stub:/bin.
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& k : m_Unset) env.erase(k);
    for (const auto& [k, v] : m_Env) env[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // envp and argv point into envStrings and argStrings, which must outlive posix_spawn.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{m_Exe};
    argStrings.insert(argStrings.end(), m_Args.begin(), m_Args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    const std::string outPath = (m_Dir.Path() / "stdout.txt").string();
    const std::string errPath = (m_Dir.Path() / "stderr.txt").string();
    // Lines handed over as they arrive come through a pipe, the rest from a file.
    int outPipe[2] = {-1, -1};
    // O_CLOEXEC keeps the pipe's ends out of the child except the copy dup2 puts at fd 1. Without
    // a line handler both ends stay -1.
    if (m_OnLine && ::pipe2(outPipe, O_CLOEXEC) != 0) return RunResult{-1, {}, "pipe failed\n"};
    const FileDescriptor outRead(outPipe[0]);
    FileDescriptor outWrite(outPipe[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (m_OnLine) posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 1);
    else posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // stderr always goes to a file, and stdin reads /dev/null, so a program waiting for input sees
    // end of file.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The child runs inside the sandbox folder; the test process's own
    // folder never changes, since other threads may be using it.
    const std::string folder = m_Dir.Path().string();
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, m_Exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    // The parent's write end must close before reading, or the reader would never see end of file
    // after the child exits.
    outWrite.Close();
    RunResult result;
    if (rc != 0) {
        result.err = "spawn failed: " + std::to_string(rc);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Reading uses up the time first; the wait then gets whatever is left. Once the deadline has
    // passed, that is a single check followed by a kill.
    if (m_OnLine) result.out = ReadLinesUntil(outRead.Get(), deadline, m_OnLine);
    const std::optional<int> ended = EndedWithin(
        pid, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    if (!ended) result.err = "timed out\n";
    // exitCode is set only on a normal exit; a killed or signalled child leaves it unchanged.
    if (ended && WIFEXITED(*ended)) result.exitCode = WEXITSTATUS(*ended);
    if (!m_OnLine) result.out = ReadFile(outPath);
    // Appended, so "timed out" comes before the child's own stderr.
    result.err += ReadFile(errPath);
    return result;
}

// Answers 0 when the counter file is missing or shorter than 8 bytes. A shared mapping with an
// acquire load reads the count whole while the program may be writing it.
std::int64_t FramesPresented(const std::filesystem::path& counter)
{
    const FileDescriptor file(::open(counter.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info{};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || info.st_size < static_cast<off_t>(sizeof(std::int64_t)))
        return 0;
    // Mapped as the program maps it, so the count is read whole.
    void* mapped = ::mmap(nullptr, sizeof(std::int64_t), PROT_READ, MAP_SHARED, file.Get(), 0);
    if (mapped == MAP_FAILED) return 0;
    const std::int64_t frames = __atomic_load_n(static_cast<const std::int64_t*>(mapped), __ATOMIC_ACQUIRE);
    ::munmap(mapped, sizeof(std::int64_t));
    return frames;
}

// Each call is a file named name.0, name.1 and so on, read until the first missing number.
// Arguments are split at NUL bytes, and a trailing NUL adds no empty argument; an empty file gives
// a call with no arguments.
std::vector<std::vector<std::string>> StubCalls(const std::filesystem::path& stubLog, const std::string& name)
{
    std::vector<std::vector<std::string>> calls;
    for (int n = 0;; ++n) {
        const auto file = stubLog / (name + "." + std::to_string(n));
        if (!std::filesystem::exists(file)) break;
        const std::string raw = ReadFile(file);
        std::vector<std::string> args;
        std::size_t start = 0;
        while (start < raw.size()) {
            const std::size_t end = raw.find('\0', start);
            args.push_back(raw.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        calls.push_back(std::move(args));
    }
    return calls;
}

// Answers "title: text" only when zenity was called exactly once, and an empty string otherwise. A
// missing flag leaves its part empty; rfind at 0 tests for a prefix.
std::string OnlyErrorBox(const std::filesystem::path& stubLog)
{
    const auto calls = StubCalls(stubLog, "zenity");
    if (calls.size() != 1) return {};
    std::string title;
    std::string text;
    for (const std::string& arg : calls[0]) {
        if (arg.rfind("--title=", 0) == 0) title = arg.substr(8);
        if (arg.rfind("--text=", 0) == 0) text = arg.substr(7);
    }
    return title + ": " + text;
}

// Counts lines, not occurrences: a line holding needle twice counts once.
int CountLines(const std::string& text, const std::string& needle)
{
    int count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(needle) != std::string::npos) ++count;
    }
    return count;
}

// Groups each lead byte with the continuation bytes after it. Example: é (C3 A9) is kept, while €
// (E2 82 AC) becomes a single ?.
std::string QuestionMarksBeyondLatin1(const std::string& text)
{
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
        // One- and two-byte sequences up to C3 BF are U+0000 to U+00FF.
        shown += lead < 0xC4 ? text.substr(at, length) : std::string("?");
        at += length;
    }
    return shown;
}

// The per-channel average of RGBA over the w x h rectangle at x0, y0, each channel in 0 to 255.
std::vector<double> Image::Mean(int x0, int y0, int w, int h) const
{
    std::vector<double> sum(4, 0.0);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 4; ++c) sum[c] += At(x, y)[c];
    for (double& s : sum) s /= static_cast<double>(w) * h;
    return sum;
}

int CountDifferentPixels(const Image& a, const Image& b, int tolerance)
{
    // Images of different sizes count as wholly different: the larger pixel count is returned.
    if (a.width != b.width || a.height != b.height) return std::max(a.width * a.height, b.width * b.height);
    int count = 0;
    // Alpha is compared too. A pixel counts once when any channel differs by more than tolerance.
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        for (std::size_t c = 0; c < 4; ++c)
            if (std::abs(static_cast<int>(a.rgba[i + c]) - static_cast<int>(b.rgba[i + c])) > tolerance) {
                ++count;
                break;
            }
    return count;
}

// Always decodes to 4 channels; a file that fails to load gives an empty Image.
Image LoadPng(const std::filesystem::path& path)
{
    Image img;
    int channels = 0;
    // The thread's own setting (a texture decode sets it) wins over the global one.
    stbi_set_flip_vertically_on_load_thread(0);
    unsigned char* data = stbi_load(path.string().c_str(), &img.width, &img.height, &channels, 4);
    if (data == nullptr) return {};
    img.rgba.assign(data, data + static_cast<std::size_t>(img.width) * img.height * 4);
    stbi_image_free(data);
    return img;
}

GlContext::GlContext(int width, int height)
{
    glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW error %d: %s\n", code, text); });
    // A busy X server sometimes refuses a connection for a moment (EAGAIN);
    // that is not the display missing.
    constexpr int kInitAttempts = 20;
    constexpr auto kInitRetryDelay = std::chrono::milliseconds(50);
    bool initialised = glfwInit();
    // Up to 20 attempts 50 ms apart, about one second in all, before giving up.
    for (int attempt = 1; !initialised && attempt < kInitAttempts; ++attempt) {
        std::this_thread::sleep_for(kInitRetryDelay);
        initialised = glfwInit();
    }
    // On any failure m_Window stays unset; callers can tell a usable context by it.
    if (!initialised) return;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, "qel-test", nullptr, nullptr);
    if (window == nullptr) return;
    glfwMakeContextCurrent(window);
    // If the GL functions cannot be loaded, the window is destroyed so no half-ready context is
    // left.
    if (!gladLoadGL(glfwGetProcAddress)) {
        glfwDestroyWindow(window);
        return;
    }
    m_Window = window;
}

GlContext::~GlContext()
{
    if (m_Window) glfwDestroyWindow(static_cast<GLFWwindow*>(m_Window));
    glfwTerminate();
}

Image GlContext::ReadPixels(int width, int height) const
{
    Image img;
    img.width = width;
    img.height = height;
    img.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    std::vector<std::uint8_t> raw(img.rgba.size());
    // Alignment 1 packs rows with no padding, so each row is exactly width x 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // GL returns rows bottom-up, so they are reversed to match LoadPng's top-first rows. Example:
    // with height 360, image row 0 comes from GL row 359.
    for (int y = 0; y < height; ++y)
        std::copy_n(&raw[(height - 1 - y) * row], row, &img.rgba[y * row]);
    return img;
}

ImGuiContextScope::ImGuiContextScope()
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // No ini file is written, and a display size is set so windows have room to lay out.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800.0f, 600.0f);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Builds the font atlas's pixel data, which ImGui needs before a frame can begin; the pixels
    // themselves are not used here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

ImGuiContextScope::~ImGuiContextScope() { ImGui::DestroyContext(); }

ScopedEnv::~ScopedEnv()
{
    // Restores in reverse order, so a key set twice ends with the value it had before the first
    // Set. Example: A=1, then Set A=2, then Set A=3 restores 2 and then 1.
    for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it) {
        if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else ::unsetenv(it->first.c_str());
    }
}

void ScopedEnv::Set(const std::string& key, const std::string& value)
{
    Remember(key);
    ::setenv(key.c_str(), value.c_str(), 1);
}

void ScopedEnv::Unset(const std::string& key)
{
    Remember(key);
    ::unsetenv(key.c_str());
}

void ScopedEnv::Remember(const std::string& key)
{
    const char* old = std::getenv(key.c_str());
    // Records the current value each time, or its absence, so an unset variable is unset again on
    // restore.
    m_Saved.emplace_back(key, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
}

bool IsImporterOutOfMemory(const std::string& message, const std::string& before, const std::string& ownWords)
{
    // Under AddressSanitizer, a failed allocation ends the importer with exit code 1, so the
    // message carries that code instead of the importer's own words.
    if (kAddressSanitizer) return message == before + "the importer stopped: exit code 1)";
    const std::string stopped = before + "the importer stopped";
    // Under ThreadSanitizer only the start and the closing bracket are checked; the rest of the
    // message is not.
    if (kThreadSanitizer) return message.compare(0, stopped.size(), stopped) == 0 && message.back() == ')';
    return message == before + ownWords + ")";
}

} // namespace qel::test
