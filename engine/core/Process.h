// Child processes started from an argument vector, never through a shell.
//
// Dialogs and desktop helpers (zenity, xdg-open) are separate programs on
// Linux. Every argument is passed as one element of argv, so no path or title
// can change what runs. Children get the default SIGPIPE disposition back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qel {

struct ProcessResult
{
    bool started = false;  // false when the program could not be spawned
    int exitCode = -1;     // exit status; -1 when killed by a signal
    int signal = 0;        // the signal that ended it; 0 when it exited
    bool timedOut = false; // killed for running past its time limit
    bool outOfMemory = false;  // an allocation of the work failed, even one the work caught
    bool stopped = false;  // killed because the caller asked
    std::string output;    // standard output, when captured
};

// True when program names an executable file in one of PATH's folders.
bool IsOnPath(const std::string& program);

// Runs argv[0] (looked up on PATH) and waits for it; standard output is
// captured when captureOutput is true.
ProcessResult RunProcess(const std::vector<std::string>& argv, bool captureOutput = false);

// Starts argv[0] without waiting. The child is reaped by a later
// ReapChildren call. Returns false when it could not be spawned.
bool SpawnDetached(const std::vector<std::string>& argv);

// Collects every detached child that has exited; never blocks.
void ReapChildren();

// Runs work in a forked copy of this process and answers with the text it
// returned as output (exit code 0), or with how the child ended: a crash,
// an exception (exit code 1), running out of memory (outOfMemory), or a kill
// after timeLimit. The child's data memory may grow by memoryLimit bytes over
// what this process holds when it forks. The child ends when the thread
// that forked it does (the caller waits for it, so only when the process
// dies). The child runs only work on its one thread and leaves with _exit,
// so no destructor, exit handler or other thread's state of the parent (GL,
// audio, windows) is touched; work must keep to plain computation, memory
// and file access (glibc keeps malloc and stdio usable in a child forked
// from many threads). Forking rather than starting a helper program works
// the same in every program that links this code, tests included. Under the
// address sanitizer a failed allocation ends the child with the sanitizer's
// report (exit code 1) instead of std::bad_alloc. When stop (may be null)
// turns true, from any thread, the child is killed within a few hundredths
// of a second and stopped is set.
ProcessResult RunInChild(const std::function<std::string()>& work, std::chrono::milliseconds timeLimit,
                         std::uint64_t memoryLimit, const std::atomic<bool>* stop = nullptr);

// Makes RunInChild's forks for the process's other threads. A child gets
// every lock of the process as it stood at the fork, and not every
// allocator guards its own (the address sanitizer's does not): a fork made
// while another thread was inside one leaves the child stuck. While a
// ForkServer is open, RunInChild called on another thread asks the server's
// thread to fork, which Serve does where that thread holds nothing (between
// frames); a stop asked meanwhile answers stopped without a child. One at a
// time; closing it lets waiting callers fork on their own threads.
class ForkServer
{
public:
    ForkServer();
    ~ForkServer();
    ForkServer(const ForkServer&) = delete;
    ForkServer& operator=(const ForkServer&) = delete;

    // Makes the forks asked for since the last call; on the opening thread.
    void Serve();
};

} // namespace qel
