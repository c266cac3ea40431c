// A deep-read module of another version of the program: vorlix-cli must refuse it.
extern "C" __attribute__((visibility("default"))) int vorlix_deep_read_version()
{
    return -1;
}

extern "C" __attribute__((visibility("default"))) const void* vorlix_deep_read_kinds()
{
    return nullptr;
}
