// The project's folders watched through inotify, found breadth-first on the
// watcher's thread in the editor's order; a stop counter ends the thread.
#include "editor/ProjectWatcher.h"

#include "core/EventWait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

namespace qel {

namespace {

namespace fs = std::filesystem;

// Far beyond a project's folders; past it further folders go unwatched.
constexpr std::size_t kMaxWatchedFolders = 4096;
// The unwatched note names this many of the project's folders at most.
constexpr std::size_t kMaxNamedFolders = 5;
constexpr std::uint32_t kWatchedChanges =
    IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
// The folders the editor lists, in its order, watched before any other.
constexpr const char* kListedFolders[] = {"Scripts", "Prefabs", "Levels", "Assets"};

// A name starting with "." is no content: .git, the recovery copies.
bool Hidden(const char* name) { return name[0] == '.'; }

bool IsContentFolder(const fs::directory_entry& entry)
{
    std::error_code ec;
    return entry.is_directory(ec) && !entry.is_symlink(ec) && !Hidden(entry.path().filename().c_str());
}

} // namespace

ProjectWatcher::~ProjectWatcher() { Stop(); }

void ProjectWatcher::Stop()
{
    if (m_Thread) {
        m_Stopping = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_StopSignal->Get(), &one, sizeof one);
        m_Thread.reset();
    }
    m_Stopping = false;
    m_Folders.clear();
    {
        const std::lock_guard<std::mutex> lock(m_ChangedMutex);
        m_ChangedFolders.clear();
    }
    m_Notify.reset();
    m_StopSignal.reset();
    std::lock_guard<std::mutex> lock(m_NoteMutex);
    m_Note.clear();
}

void ProjectWatcher::Watch(const std::string& folder)
{
    Stop();
    m_Folder = folder;
    if (folder.empty()) return;
    m_Notify = std::make_unique<FileDescriptor>(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    m_StopSignal = std::make_unique<FileDescriptor>(::eventfd(0, EFD_CLOEXEC));
    // Without both descriptors no thread starts, so Watching() stays false and only the frames'
    // own rescans notice changes.
    if (m_Notify->Get() < 0 || m_StopSignal->Get() < 0) return;
    m_Root = fs::u8path(folder);
    m_Noted = false;
    // The walk over the folders runs on the thread, so Watch returns at once even for a large
    // project; WatchProject must finish before Run reads any events.
    m_Thread = std::make_unique<JobThread>("qel-watcher", [this] {
        WatchProject(m_Root);
        Run();
    });
}

std::vector<fs::path> ProjectWatcher::TakeChangedFolders()
{
    const std::lock_guard<std::mutex> lock(m_ChangedMutex);
    std::vector<fs::path> folders(m_ChangedFolders.begin(), m_ChangedFolders.end());
    m_ChangedFolders.clear();
    return folders;
}

std::string ProjectWatcher::TakeUnwatchedNote()
{
    std::lock_guard<std::mutex> lock(m_NoteMutex);
    return std::move(m_Note);
}

void ProjectWatcher::WatchProject(const fs::path& root)
{
    // Run still starts if the root cannot be watched, but with no watches it only waits for the
    // stop signal.
    const int watch = ::inotify_add_watch(m_Notify->Get(), root.c_str(), kWatchedChanges | IN_ONLYDIR);
    if (watch < 0) return;
    m_Folders[watch] = root;
    std::deque<fs::path> listed;
    for (const char* name : kListedFolders)
        if (IsContentFolder(fs::directory_entry(root / name))) listed.push_back(root / name);
    std::deque<fs::path> rest;
    std::error_code ec;
    // Every other content folder in the root goes to `rest`; a listing error ends the loop and
    // keeps what was read so far.
    for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        bool isListed = false;
        for (const fs::path& folder : listed) isListed = isListed || folder == it->path();
        if (!isListed && IsContentFolder(*it)) rest.push_back(it->path());
    }
    // If the limit stopped the listed folders, every other root folder is unwatched too and is
    // added after them. Otherwise the rest are walked, and what that walk leaves becomes the
    // unwatched list. For example, if the limit is reached inside Assets, the folders still
    // waiting there and all of `rest` are noted.
    if (!AddFolders(listed)) listed.insert(listed.end(), rest.begin(), rest.end());
    else if (!AddFolders(rest)) listed = std::move(rest);
    if (!listed.empty()) NoteUnwatched(listed);
}

bool ProjectWatcher::AddFolders(std::deque<fs::path>& waiting)
{
    while (!waiting.empty() && !m_Stopping) {
        // The limit is checked before each add, so the count never passes kMaxWatchedFolders, and
        // the folder that met it stays in `waiting`.
        if (m_Folders.size() >= kMaxWatchedFolders) return false;
        const fs::path folder = std::move(waiting.front());
        waiting.pop_front();
        const int watch = ::inotify_add_watch(m_Notify->Get(), folder.c_str(), kWatchedChanges | IN_ONLYDIR);
        // A folder the system will not watch, such as one already gone, is skipped along with its
        // contents and does not count toward the limit.
        if (watch < 0) continue;
        m_Folders[watch] = folder;
        std::error_code ec;
        // Subfolders go to the back of the queue, so every folder at one depth is watched before
        // any deeper one.
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec))
            if (IsContentFolder(*it)) waiting.push_back(it->path());
    }
    return true;
}

void ProjectWatcher::NoteUnwatched(const std::deque<fs::path>& unwatched)
{
    if (m_Noted) return;
    m_Noted = true;
    // Named by the project's own folders they are in.
    std::vector<std::string> names;
    for (const fs::path& folder : unwatched) {
        // The folders are reduced to their top folder under the root: root/Assets/Old/Tex and
        // root/Assets/Sounds both give "Assets". A path that cannot be made relative keeps its
        // full form.
        const fs::path relative = folder.lexically_relative(m_Root);
        const std::string top = relative.empty() ? folder.u8string() : relative.begin()->u8string();
        bool known = false;
        for (const std::string& name : names) known = known || name == top;
        if (!known) names.push_back(top);
    }
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kMaxNamedFolders; ++i) list += (i > 0 ? ", " : "") + names[i];
    // With seven names, the first five are joined by ", " and " and 2 more" follows.
    if (names.size() > kMaxNamedFolders) list += " and " + std::to_string(names.size() - kMaxNamedFolders) + " more";
    {
        std::lock_guard<std::mutex> lock(m_NoteMutex);
        m_Note = "The project has more than " + std::to_string(kMaxWatchedFolders) +
                 " folders: some in " + list +
                 " are not watched, so a change there shows only when the editor draws again.";
    }
    // The editor may be resting, so it is woken to show the note.
    WakeFrameLoop();
}

void ProjectWatcher::Run()
{
    // The buffer is aligned so each inotify_event cast into it is aligned too.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        pollfd fds[2] = {{m_Notify->Get(), POLLIN, 0}, {m_StopSignal->Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop is checked before reading, so once it is signalled, events still queued are
        // dropped.
        if ((fds[1].revents & POLLIN) != 0) return;
        bool changed = false;
        std::set<fs::path> changedFolders;
        ssize_t length = 0;
        // The inotify descriptor is non-blocking, so this loop drains every queued event and ends
        // when read finds none, instead of waiting.
        while ((length = ::read(m_Notify->Get(), buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Each event is a fixed header followed by `len` bytes of name, so the next one
                // starts after both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // The system dropped this watch, as when its folder is removed, so its descriptor
                // leaves the map.
                if ((event->mask & IN_IGNORED) != 0) {
                    m_Folders.erase(event->wd);
                    continue;
                }
                // A hidden file or folder is not content: a git commit or
                // the editor's own recovery copy wakes nothing.
                if (event->len > 0 && Hidden(event->name)) continue;
                const auto folder = m_Folders.find(event->wd);
                // A change in a folder missing from the map still sets `changed`, so the editor
                // wakes even though that folder is not named.
                if ((event->mask & kWatchedChanges) != 0) {
                    changed = true;
                    if (folder != m_Folders.end()) changedFolders.insert(folder->second);
                }
                // A folder made or moved in is watched with what it holds.
                if ((event->mask & IN_ISDIR) != 0 && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 &&
                    folder != m_Folders.end() && event->len > 0) {
                    std::deque<fs::path> waiting{folder->second / event->name};
                    // The new folder and all folders in it are walked here, breadth-first; if the
                    // limit stops the walk, the note is made, but only if none was made for this
                    // project yet.
                    if (!AddFolders(waiting)) NoteUnwatched(waiting);
                }
            }
        }
        if (changed) {
            {
                // The folders are stored before m_Changed is set, so a frame that sees TakeChange
                // return true also finds them in TakeChangedFolders.
                const std::lock_guard<std::mutex> lock(m_ChangedMutex);
                m_ChangedFolders.insert(changedFolders.begin(), changedFolders.end());
            }
            m_Changed = true;
            WakeFrameLoop();
        }
    }
}

} // namespace qel
