// A VST3 library whose factory ends the process, as a plug-in that crashes while it is opened.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void* GetPluginFactory()
{
    std::abort();
}
