// A library that opens but offers no module.

extern "C" __attribute__((visibility("default"))) int NotAModuleLibrary()
{
    return 7;
}
