/*
 * Gives tests scratch folders on disk and a temporary change of TMPDIR. The two meet in the
 * environment: a TempDir made while a TmpdirSetTo lives is created under that object's folder.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "vorlix-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the path is only known after it
    // returns.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Tests may take rights away; give them back so that everything can go.
    for (auto it = fs::recursive_directory_iterator(FPath, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Rights are added before the increment that descends into the folder, which could not be
        // listed otherwise. is_directory follows links, so links are excluded lest their targets'
        // rights change.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(FPath, ignored);
}

std::string TempDir::Write(std::string_view relative, std::string_view bytes) const
{
    // An absolute `relative` would replace FPath here and land outside the folder.
    const fs::path path = fs::path(FPath) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path.string();
}

std::string TempDir::MakeFolder(std::string_view relative) const
{
    const fs::path path = fs::path(FPath) / relative;
    fs::create_directories(path);
    return path.string();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TmpdirSetTo::TmpdirSetTo(const std::string& folder)
    : FWasSet(std::getenv("TMPDIR") != nullptr)
    , FBefore(FWasSet ? std::getenv("TMPDIR") : "")
{
    ::setenv("TMPDIR", folder.c_str(), 1);
}

TmpdirSetTo::~TmpdirSetTo()
{
    // A TMPDIR that was set but empty comes back empty, not unset.
    if (FWasSet) {
        ::setenv("TMPDIR", FBefore.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}
