#pragma once

namespace vorlix {

// Names the calling thread as the system shows it (at most 15 characters),
// so that a profile, a debugger or a test can tell the program's threads apart.
void NameThisThread(const char* name);

// The C library gives each thread that allocates a heap of its own, with
// 64 MiB of address space set aside for it: under a limit on address space
// (`ulimit -v`), eight deep readers failed for want of it where two
// succeeded. Where such a limit is set, the threads share two heaps. Call it
// before other threads start.
void FewerHeapsUnderAnAddressLimit();

} // namespace vorlix
