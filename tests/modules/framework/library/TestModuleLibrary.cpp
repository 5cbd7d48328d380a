// An external module library: its module adds 1 to every sample and counts the frames it sees;
// its destructor and the destroy entry point say so through the module API.

#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/VoderirModule.h"

namespace
{
class LibraryModule : public VoderirModule
{
public:
    explicit LibraryModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 5) {}
    ~LibraryModule() override { api.Log("library module destroyed", true); }

    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override
    {
        ++frames;
        return input;
    }

    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        MonoBlock* mono = audio.AsMono();
        for (int i = 0; i < mono->count; ++i)
            mono->samples[i] += 1.0f;
        return frame;
    }

    std::string LoadResource(const std::string& path) override { return "library took " + path; }

    int frames = 0;
};
}

extern "C" __attribute__((visibility("default"))) VidoduModule* CreateVidoduModule(ModuleAPI* api, const LoadData*)
{
    api->Log("library module created", true);
    return new LibraryModule(*api);
}

extern "C" __attribute__((visibility("default"))) void DestroyVidoduModule(VidoduModule* module)
{
    auto* m = static_cast<LibraryModule*>(module);
    m->GetAPI().Log("DestroyVidoduModule", true);
    delete m;
}
