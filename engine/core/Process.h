// Child processes started from an argument vector, never through a shell.
//
// Dialogs and desktop helpers (zenity, xdg-open) are separate programs on
// Linux. Every argument is passed as one element of argv, so no path or title
// can change what runs. Children get the default SIGPIPE disposition back.
#pragma once

#include <string>
#include <vector>

namespace qel {

struct ProcessResult
{
    bool started = false;  // false when the program could not be spawned
    int exitCode = -1;     // exit status; -1 when killed by a signal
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

} // namespace qel
