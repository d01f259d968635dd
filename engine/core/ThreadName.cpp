// Thread names through pthread_setname_np.
#include "core/ThreadName.h"

#ifndef __EMSCRIPTEN__
#include <pthread.h>

#include <string>
#endif

namespace qel {

void NameThisThread(const char* name)
{
#ifdef __EMSCRIPTEN__
    static_cast<void>(name);
#else
    // A longer name is refused whole (ERANGE): cut it instead.
    const std::string kept = std::string(name).substr(0, kMaxThreadNameLength);
    pthread_setname_np(pthread_self(), kept.c_str());
#endif
}

} // namespace qel
