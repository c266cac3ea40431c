#pragma once

#include "core/decode/DeepRead.h"

namespace vorlix::formats {

// Every kind of file deep read decodes: the core's (UTF-16 text, saved mail)
// and those read through libraries here (archives, compressed files and
// office documents).
const FileKinds& AllFileKinds();

} // namespace vorlix::formats
