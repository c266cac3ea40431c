/*
 * Finds the deep-read shared library in the folder of the running executable, loads it, and
 * returns the file kinds it exports. The module's version is checked before its kinds are fetched,
 * and a failed look-up or load ends in an Error built by NotAvailable().
 */
#include "cli/DeepReadModule.h"

#include "core/decode/DeepRead.h"
#include "core/base/Errors.h"

#include <climits>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace vorlix::cli {

namespace {
Error NotAvailable(const char* why)
{
    return Error(std::string("deep read is not available: ") + (why != nullptr ? why : "unknown reason"));
}

// The module's path, found from the program's own file, never from the
// environment or the working folder.
std::string ModulePath()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) throw NotAvailable("the program's own folder is unknown");
    // readlink() writes no closing NUL, so the string is built from the returned length.
    const std::string program(self, static_cast<std::size_t>(length));
    // The cut keeps the last slash: /opt/bin/vorlix-cli gives /opt/bin/ followed by the module's
    // name.
    return program.substr(0, program.rfind('/') + 1) + VORLIX_DEEP_READ_MODULE;
}
} // namespace

const FileKinds& LoadDeepReadKinds()
{
    const std::string path = ModulePath();
    // Kept loaded until the program ends.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) throw NotAvailable(::dlerror());
    using Version = int (*)();
    const auto version = reinterpret_cast<Version>(::dlsym(module, "vorlix_deep_read_version"));
    if (version == nullptr || version() != kDeepReadModuleVersion) {
        throw NotAvailable((path + " is of another version of the program").c_str());
    }
    using Entry = const FileKinds* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "vorlix_deep_read_kinds"));
    if (entry == nullptr) throw NotAvailable(::dlerror());
    return *entry();
}

} // namespace vorlix::cli
