#pragma once

namespace vorlix {

// Names the calling thread as the system shows it (at most 15 characters),
// so that a profile, a debugger or a test can tell the program's threads apart.
void NameThisThread(const char* name);

} // namespace vorlix
