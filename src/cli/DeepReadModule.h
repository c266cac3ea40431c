#pragma once

#include "core/decode/DeepRead.h"

namespace vorlix::cli {

// The kinds of file a deep read decodes, from the deep-read module installed
// beside the program (it needs libraries that a plain run should not have to
// start). Throws Error when the module cannot be loaded.
const FileKinds& LoadDeepReadKinds();

} // namespace vorlix::cli
