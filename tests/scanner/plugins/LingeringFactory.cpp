// A VST3 library that starts a process of its own which outlives the prober for a while, holding
// its standard output open; the factory itself fails.
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) void* GetPluginFactory()
{
    if (fork() == 0)
    {
        sleep(8);
        _exit(0);
    }
    return nullptr;
}
