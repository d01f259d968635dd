// Leak checking for test processes under AddressSanitizer.
//
// The software GL driver keeps JIT-compiled code and caches alive until the
// process exits, attributed to no module we could suppress by name. A test
// process that loaded the driver skips the exit-time leak check; every other
// test process keeps it.
#include <cstring>
#include <link.h>

namespace {

int FindGlDriver(dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    if (name == nullptr) return 0;
    return (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") || std::strstr(name, "libGLX_mesa")) ? 1 : 0;
}

} // namespace

extern "C" int __lsan_is_turned_off()
{
    return dl_iterate_phdr(FindGlDriver, nullptr);
}
