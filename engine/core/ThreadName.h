// The name a thread shows in top -H, /proc/<pid>/task/*/comm and a
// debugger: every thread the programs start names itself first thing.
#pragma once

#include <cstddef>

namespace qel {

// The kernel keeps this many characters of a thread's name.
inline constexpr std::size_t kMaxThreadNameLength = 15;

// Names the calling thread, cut to kMaxThreadNameLength characters.
// Nothing in the browser, where the page runs one thread.
void NameThisThread(const char* name);

} // namespace qel
