// A VST3 library whose factory never returns, as a plug-in that hangs while it is opened.
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) void* GetPluginFactory()
{
    for (;;)
        pause();
}
