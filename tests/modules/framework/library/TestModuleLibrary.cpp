// An external module library: its module adds 1 to every sample and counts the frames it sees;
// its destructor and the destroy entry point say so through the module API. It draws the face of
// parameter 2 itself, through the texture interface, and shows its power switch.

#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/VoderirModule.h"
#include "render/Texture.h"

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

    void DrawParameter(int i, Texture* tex, bool focused) override
    {
        if (i != 2 || tex == nullptr)
            return VoderirModule::DrawParameter(i, tex, focused);
        tex->DrawCaption("LIBRARY", 0.0f, 0.5f, 0.0f, 0.0f, 1.0f);
    }

    // Its power switch is the framework's own widget, compiled against the module headers.
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override
    {
        VoderirModule::DrawControls(parent, mouse, page);
        DrawMainSwitch(parent, mouse);
    }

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
