// Desktop shell services: where the running executable lives.
#pragma once

#include <string>

namespace qel::Platform {

// Full path of the running executable; empty when it cannot be read.
std::string GetExePath();

// Folder of the running executable, or the working folder when the
// executable's path is unknown.
std::string GetExeFolder();

} // namespace qel::Platform
