// Leak checking for test processes under AddressSanitizer.
//
// The software GL driver keeps JIT-compiled code and caches alive until the
// process exits, attributed to no module a suppression could name. A test
// process that loaded the driver skips the exit-time leak check; every other
// test process keeps it. glfwTerminate would unload the driver before that
// check runs, so the test build pins every loaded library first.
#include <GLFW/glfw3.h>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

int PinLibrary(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

int FindGlDriver(dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    if (name == nullptr) return 0;
    return (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") || std::strstr(name, "libGLX_mesa")) ? 1 : 0;
}

} // namespace

// Interposes GLFW's own: every caller in a test executable, engine code
// included, pins the loaded libraries before GLFW lets go of them.
extern "C" void glfwTerminate()
{
    dl_iterate_phdr(PinLibrary, nullptr);
    using TerminateFn = void (*)();
    static const auto real = reinterpret_cast<TerminateFn>(dlsym(RTLD_NEXT, "glfwTerminate"));
    if (real != nullptr) real();
}

extern "C" int __lsan_is_turned_off()
{
    return dl_iterate_phdr(FindGlDriver, nullptr);
}
