// Child processes started from an argument vector, never through a shell.
//
// Dialogs and desktop helpers (zenity, xdg-open) are separate programs on
// Linux. Every argument is passed as one element of argv, so no path or title
// can change what runs. Children get the default SIGPIPE disposition back.
// Work that may crash or run away (an importer) runs in a new start of this
// program, under a time and a memory limit.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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

// ---- Work in a child ----------------------------------------------------------

// Work that RunInChild runs in a child: takes the caller's input text and
// answers with text. sharedFd is memory the caller shares with the child
// (a memfd), or -1.
using ChildWorkFunction = std::string (*)(const std::string& input, int sharedFd);

// Names a work so a child can find it. Defined at namespace scope beside the
// work: every program that links the work can then run it.
class ChildWork
{
public:
    ChildWork(const char* name, ChildWorkFunction run);
    ChildWork(const ChildWork&) = delete;
    ChildWork& operator=(const ChildWork&) = delete;

    const char* Name() const { return m_Name; }
    ChildWorkFunction Function() const { return m_Run; }

private:
    const char* m_Name;
    ChildWorkFunction m_Run;
};

// Runs work in a new start of this program and answers with the text it
// returned as output (exit code 0), or with how the child ended: a crash,
// an exception (exit code 1), running out of memory (outOfMemory), or a kill
// after timeLimit. The child is started afresh (spawned, not forked), so it
// shares no memory with this process: a fork of a program holding hundreds
// of megabytes makes every page it writes afterwards a copy, which stalls a
// window's frames for seconds. It gets this process's environment, working
// folder, limits and namespaces as they are at the call. Its data memory may
// grow by memoryLimit bytes over what it holds when its work starts. The
// child ends when the thread that started it does (the caller waits for it,
// so only when the process dies). Under the address sanitizer a failed
// allocation ends the child with the sanitizer's report (exit code 1)
// instead of std::bad_alloc. When stop (may be null) turns true, from any
// thread, the child is killed within a few hundredths of a second and
// stopped is set. Children start only in a program whose main called
// RunChildWorkIfAsked; elsewhere the answer is started == false.
ProcessResult RunInChild(const ChildWork& work, const std::string& input, std::chrono::milliseconds timeLimit,
                         std::uint64_t memoryLimit, const std::atomic<bool>* stop = nullptr, int sharedFd = -1);

// First in main. In a child started by RunInChild, runs its work and ends
// the process; otherwise lets this program start such children and returns.
void RunChildWorkIfAsked(int argc, char** argv);

} // namespace qel
