// Desktop shell services on Linux.
#include "core/Platform.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qel::Platform {

std::string GetExePath()
{
    constexpr std::size_t kInitialPathBuffer = 256;
    std::vector<char> buffer(kInitialPathBuffer);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // A full buffer may hold a cut path: grow until the whole path fits.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetExeFolder()
{
    const std::string exe = GetExePath();
    if (exe.empty()) {
        std::error_code ec;
        return std::filesystem::current_path(ec).string();
    }
    return std::filesystem::path(exe).parent_path().string();
}

} // namespace qel::Platform
