#include "core/base/Process.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

namespace vorlix {

void NameThisThread(const char* name)
{
    ::pthread_setname_np(::pthread_self(), name);
}

void FewerHeapsUnderAnAddressLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) ::mallopt(M_ARENA_MAX, 2);
}

} // namespace vorlix
