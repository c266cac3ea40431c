#pragma once

#include "TempDir.h"
#include "core/lists/AddressList.h"
#include "core/run/ImportRun.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// The items of a list, in order.
inline std::vector<std::string> Items(const vorlix::AddressList& list)
{
    std::vector<std::string> items;
    for (std::size_t i = 0; i < list.Count(); ++i) items.emplace_back(list.At(i));
    return items;
}

inline std::set<std::string> ItemSet(const vorlix::AddressList& list)
{
    const std::vector<std::string> items = Items(list);
    return {items.begin(), items.end()};
}

// An address as a list holds it: its place, spelling, count and first source.
struct Filed {
    std::string item;
    std::uint64_t times;
    std::string source;
    bool operator==(const Filed&) const = default;
};

inline std::vector<Filed> Contents(const vorlix::AddressList& list)
{
    std::vector<Filed> contents;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        contents.push_back({std::string(list.At(i)), list.TimesMet(i), list.SourceOf(i)});
    }
    return contents;
}

// A request to import the tree under `folder`.
inline vorlix::ImportRequest FolderRequest(const std::string& folder)
{
    vorlix::ImportRequest request;
    request.FSource = vorlix::ImportSource::isFolder;
    request.FFolder = folder;
    return request;
}

// A fresh pair of lists, a run that fills them, and a folder for the files it reads.
class ImportFixture : public testing::Test {
protected:
    vorlix::RunOutcome ImportFiles(std::vector<std::string> files)
    {
        vorlix::ImportRequest request;
        request.FSource = vorlix::ImportSource::isFiles;
        request.FFiles = std::move(files);
        return run.Run(request);
    }

    vorlix::RunOutcome ImportFolder(const std::string& folder) { return run.Run(FolderRequest(folder)); }

    TempDir dir;
    vorlix::AddressList good;
    vorlix::AddressList bad;
    vorlix::ImportRun run{good, bad};
};
