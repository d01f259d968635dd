// Watches the project folder and every folder in it, on a thread of its
// own, for files written, made, moved or removed from outside (a script
// saved in the user's text editor, a texture painted over): a change wakes
// a resting editor, and its next frame takes the change.
#pragma once

#include "core/FileDescriptor.h"
#include "core/JobThread.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace qel {

class ProjectWatcher
{
public:
    ProjectWatcher() = default;
    // Stops watching.
    ~ProjectWatcher();
    ProjectWatcher(const ProjectWatcher&) = delete;
    ProjectWatcher& operator=(const ProjectWatcher&) = delete;

    // Watches `folder` from now on, in place of the folder watched before;
    // where the system gives no watch, nothing wakes the editor (its frames
    // still rescan the project as they come).
    void Watch(const std::string& folder);
    const std::string& Folder() const { return m_Folder; }
    // True once for any changes since the last call.
    bool TakeChange() { return m_Changed.exchange(false); }
    // The folders in which an entry changed since the last call, each once
    // (a folder made, moved or removed is a change in its parent).
    std::vector<std::filesystem::path> TakeChangedFolders();
    // Whether the system gave a watch, so that changes are reported.
    bool Watching() const { return m_Thread != nullptr; }

private:
    void Stop();
    void AddFolderTree(const std::filesystem::path& root);
    // The thread: reads the changes until told to stop.
    void Run();

    std::string m_Folder;
    std::unique_ptr<FileDescriptor> m_Notify;
    std::unique_ptr<FileDescriptor> m_StopSignal;
    // The folders watched, by watch descriptor; the thread's alone once it runs.
    std::unordered_map<int, std::filesystem::path> m_Folders;
    std::atomic<bool> m_Changed{false};
    std::mutex m_ChangedMutex;
    std::set<std::filesystem::path> m_ChangedFolders;  // under m_ChangedMutex
    std::unique_ptr<JobThread> m_Thread;  // last: stopped first
};

} // namespace qel
