// Child processes started from an argument vector, never through a shell.
//
// Dialogs and desktop helpers (zenity, xdg-open) are separate programs on
// Linux. Every argument is passed as one element of argv, so no path or title
// can change what runs. Children get the default SIGPIPE disposition back.
#pragma once

#include <chrono>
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
// an exception (exit code 1), or a kill after timeLimit. The child runs
// only work on its one thread and leaves with _exit, so no destructor, exit
// handler or other thread's state of the parent (GL, audio, windows) is
// touched; work must keep to plain computation, memory and file access
// (glibc keeps malloc and stdio usable in a child forked from many
// threads). Forking rather than starting a helper program works the same in
// every program that links this code, tests included.
ProcessResult RunInChild(const std::function<std::string()>& work, std::chrono::milliseconds timeLimit);

} // namespace qel
