#pragma once

#include <string>

namespace vorlix {

// Whether a folder lies on one of the kernel's pseudo file systems (proc,
// sysfs, devtmpfs and their kind). Their files are views of the running
// system, not documents: some block a reader for good, none holds mail. A
// folder walk does not descend into them, and no dialog starts in them.
bool OnPseudoFileSystem(int fd);
bool OnPseudoFileSystem(const std::string& path);

// The type of the file system mounted as device `major`:`minor`, as a line of
// a mountinfo table gives it ("proc", "ext4"); empty when `line` is of another
// device or not such a line.
std::string MountedType(const std::string& line, unsigned major, unsigned minor);

} // namespace vorlix
