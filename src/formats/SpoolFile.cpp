/*
 * Keeps bytes in a temporary file; a failed write closes the descriptor, so later appends do
 * nothing and Rewound gives -1.
 */
#include "formats/SpoolFile.h"

#include <unistd.h>

namespace vorlix::formats {

SpoolFile::SpoolFile()
    : FFd(MakeTemporaryFile())
{
}

void SpoolFile::Append(std::string_view bytes)
{
    if (FFd.Valid() && !WriteAll(FFd.Get(), bytes)) FFd.Close();
}

int SpoolFile::Rewound()
{
    if (!FFd.Valid() || ::lseek(FFd.Get(), 0, SEEK_SET) != 0) return -1;
    return FFd.Get();
}

} // namespace vorlix::formats
