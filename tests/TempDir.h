#pragma once

#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(std::string_view relative) const { return FPath + "/" + std::string(relative); }
    // Writes `bytes` to the file at `relative`, creating its folders.
    std::string Write(std::string_view relative, std::string_view bytes) const;
    std::string MakeFolder(std::string_view relative) const;

private:
    std::string FPath;
};

std::string ReadFile(const std::string& path);

// TMPDIR set to `folder` while the object lives, then as it was.
class TmpdirSetTo {
public:
    explicit TmpdirSetTo(const std::string& folder);
    ~TmpdirSetTo();
    TmpdirSetTo(const TmpdirSetTo&) = delete;
    TmpdirSetTo& operator=(const TmpdirSetTo&) = delete;

private:
    bool FWasSet;
    std::string FBefore;
};
