// The project's folders watched through inotify; a stop counter ends the thread.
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

// Far beyond a project's folders; past it deeper folders go unwatched.
constexpr std::size_t kMaxWatchedFolders = 4096;
constexpr std::uint32_t kWatchedChanges =
    IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;

} // namespace

ProjectWatcher::~ProjectWatcher() { Stop(); }

void ProjectWatcher::Stop()
{
    if (m_Thread) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_StopSignal->Get(), &one, sizeof one);
        m_Thread.reset();
    }
    m_Folders.clear();
    {
        const std::lock_guard<std::mutex> lock(m_ChangedMutex);
        m_ChangedFolders.clear();
    }
    m_Notify.reset();
    m_StopSignal.reset();
}

void ProjectWatcher::Watch(const std::string& folder)
{
    Stop();
    m_Folder = folder;
    if (folder.empty()) return;
    m_Notify = std::make_unique<FileDescriptor>(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    m_StopSignal = std::make_unique<FileDescriptor>(::eventfd(0, EFD_CLOEXEC));
    if (m_Notify->Get() < 0 || m_StopSignal->Get() < 0) return;
    AddFolderTree(fs::u8path(folder));
    m_Thread = std::make_unique<JobThread>([this] { Run(); });
}

std::vector<fs::path> ProjectWatcher::TakeChangedFolders()
{
    const std::lock_guard<std::mutex> lock(m_ChangedMutex);
    std::vector<fs::path> folders(m_ChangedFolders.begin(), m_ChangedFolders.end());
    m_ChangedFolders.clear();
    return folders;
}

void ProjectWatcher::AddFolderTree(const fs::path& root)
{
    std::error_code ec;
    std::vector<fs::path> folders{root};
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    for (const fs::path& folder : folders) {
        if (m_Folders.size() >= kMaxWatchedFolders) return;
        const int watch = ::inotify_add_watch(m_Notify->Get(), folder.c_str(), kWatchedChanges | IN_ONLYDIR);
        if (watch >= 0) m_Folders[watch] = folder;
    }
}

void ProjectWatcher::Run()
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        pollfd fds[2] = {{m_Notify->Get(), POLLIN, 0}, {m_StopSignal->Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) return;
        bool changed = false;
        std::set<fs::path> changedFolders;
        ssize_t length = 0;
        while ((length = ::read(m_Notify->Get(), buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_IGNORED) != 0) {
                    m_Folders.erase(event->wd);
                    continue;
                }
                const auto folder = m_Folders.find(event->wd);
                if ((event->mask & kWatchedChanges) != 0) {
                    changed = true;
                    if (folder != m_Folders.end()) changedFolders.insert(folder->second);
                }
                // A folder made or moved in is watched with what it holds.
                if ((event->mask & IN_ISDIR) != 0 && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 &&
                    folder != m_Folders.end() && event->len > 0)
                    AddFolderTree(folder->second / event->name);
            }
        }
        if (changed) {
            {
                const std::lock_guard<std::mutex> lock(m_ChangedMutex);
                m_ChangedFolders.insert(changedFolders.begin(), changedFolders.end());
            }
            m_Changed = true;
            WakeFrameLoop();
        }
    }
}

} // namespace qel
