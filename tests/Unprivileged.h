#pragma once

#include <string>
#include <sys/stat.h>
#include <unistd.h>

// While it lives, a test run as root acts as the unprivileged user "nobody",
// so that file permissions hold for it as they do for a user; `folder` (the
// test's own) is opened to that user. Run as anybody else, it does nothing.
class ActAsNobody {
public:
    explicit ActAsNobody(const std::string& folder)
    {
        if (::geteuid() != 0) return;
        ::chmod(folder.c_str(), 0755);
        FSwitched = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    ~ActAsNobody()
    {
        if (!FSwitched) return;
        static_cast<void>(::seteuid(0));
        static_cast<void>(::setegid(0));
    }
    ActAsNobody(const ActAsNobody&) = delete;
    ActAsNobody& operator=(const ActAsNobody&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    bool FSwitched = false;
};
