#pragma once

#include "core/base/FileSystem.h"

#include <string>
#include <string_view>

namespace vorlix {

// Writes a file so that it is either replaced whole or left as it was: the
// bytes go to a temporary file in the same folder, which is renamed over the
// target only by Commit(). A target that exists but is no regular file (a
// device, a pipe) is written directly instead. Standard output can be written
// through the same interface.
//
// Failures throw std::system_error carrying the errno of the failing call;
// an uncommitted temporary file is removed.
class OutputFile {
public:
    static OutputFile Replace(const std::string& path);
    static OutputFile StandardOutput();

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    void Write(std::string_view bytes);
    void Commit();

private:
    OutputFile() = default;
    void Flush();
    void WriteOut(std::string_view bytes);
    void Discard() noexcept;

    UniqueFd FFd;
    bool FOwnsFd = true;
    std::string FTarget;    // renamed onto by Commit(); empty when written directly
    std::string FTemporary; // the file being written, while it is not committed
    std::string FBuffer;
};

} // namespace vorlix
