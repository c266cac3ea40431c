#include "core/walk/SystemFolders.h"

#include "core/base/FileSystem.h"

#include <array>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace vorlix {

namespace {
constexpr std::array<std::string_view, 18> kPseudoTypes = {
    "proc",     "sysfs", "devtmpfs",   "devpts",  "debugfs",   "tracefs", "securityfs", "cgroup",      "cgroup2",
    "pstore",   "bpf",   "configfs",   "fusectl", "efivarfs",  "mqueue",  "selinuxfs",  "binfmt_misc", "nsfs",
};

// Where the mount table cannot be read: the pseudo file systems that have a
// type number of their own (devtmpfs shares tmpfs's and is not told apart).
constexpr std::array<long, 10> kPseudoMagics = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC, DEVPTS_SUPER_MAGIC, DEBUGFS_MAGIC,   TRACEFS_MAGIC,
    SECURITYFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC, PSTOREFS_MAGIC,
};

bool IsPseudoType(std::string_view type)
{
    for (std::string_view pseudo : kPseudoTypes) {
        if (type == pseudo) return true;
    }
    return false;
}

// The type the mount table gives for a device, or empty when it names none.
std::string TypeOfDevice(dev_t device)
{
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::string type = MountedType(line, ::major(device), ::minor(device));
        if (!type.empty()) return type;
    }
    return {};
}
} // namespace

std::string MountedType(const std::string& line, unsigned major, unsigned minor)
{
    // "36 35 98:0 /root /mnt opts [optional fields...] - type source opts"
    std::istringstream fields(line);
    std::string id;
    std::string parent;
    std::string device;
    fields >> id >> parent >> device;
    if (device != std::to_string(major) + ":" + std::to_string(minor)) return {};
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) return {};
    std::istringstream rest(line.substr(dash + 3));
    std::string type;
    rest >> type;
    return type;
}

bool OnPseudoFileSystem(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const std::string type = TypeOfDevice(st.st_dev);
    if (!type.empty()) return IsPseudoType(type);
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    for (long magic : kPseudoMagics) {
        if (fs.f_type == magic) return true;
    }
    return false;
}

bool OnPseudoFileSystem(const std::string& path)
{
    const UniqueFd fd = OpenPath(path, O_PATH);
    return fd.Valid() && OnPseudoFileSystem(fd.Get());
}

} // namespace vorlix
