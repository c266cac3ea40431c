#include "core/base/ThreadName.h"

#include <pthread.h>

namespace vorlix {

void NameThisThread(const char* name)
{
    ::pthread_setname_np(::pthread_self(), name);
}

} // namespace vorlix
