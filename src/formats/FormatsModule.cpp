// The deep-read module that vorlix-cli loads only when a deep read is asked
// for, so that a plain run does not start the libraries the readers need.
// The core it plugs into is the program's own: the module leaves the core's
// symbols to the program that loads it.
#include "formats/FormatKinds.h"

extern "C" __attribute__((visibility("default"))) int vorlix_deep_read_version()
{
    return vorlix::kDeepReadModuleVersion;
}

extern "C" __attribute__((visibility("default"))) const vorlix::FileKinds* vorlix_deep_read_kinds()
{
    return &vorlix::formats::AllFileKinds();
}
