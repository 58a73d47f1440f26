// A dependency module for the loader tests: loading it is all it is for.
extern "C" __attribute__((visibility("default"))) int VeltrumFakeDependency()
{
    return 1;
}
