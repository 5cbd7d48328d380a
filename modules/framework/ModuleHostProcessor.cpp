/*
 * Stands between the rack and one module, and answers with neutral values when there is no module.
 * The module is attached after construction or fetched from a shared library by the third
 * constructor; a failed load still leaves a live processor, so the forwarding methods test for
 * null first. Audio blocks go through ProcessAudio. Panel frames go through RefreshPanel, which
 * redraws parameters whose value or focus changed, and InvalidatePanel spoils the stored values to
 * bring on a full redraw. Panel work, saving and the post-process step share one lock.
 */
#include "modules/framework/ModuleHostProcessor.h"
#include "platform/Paths.h"

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/SecretModuleAPI.h"
#include "modules/framework/VoderirModule.h"
#include "render/Texture.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
std::unique_ptr<ModuleAPI> MakeModuleAPI(ModuleAPI& hostApi, int hostId)
{
    return std::make_unique<SecretModuleAPI>(hostApi, hostId);
}

}

ModuleHostProcessor::ModuleHostProcessor(ModuleAPI& hostApi, juce::String id, juce::String display, int hostId)
    : ScriptedProcessor(moduleHostProcessor, std::move(id), std::move(display), MakeModuleAPI(hostApi, hostId))
{
}

ModuleHostProcessor::ModuleHostProcessor(ModuleAPI& hostApi, juce::String name, int hostId)
    : ModuleHostProcessor(hostApi, name, name, hostId)
{
}

// Both separators are stripped in turn, so "packs/fx\Echo.dll" gives the identifier "Echo.dll";
// text without a separator stays whole. The delegated constructor has finished before the body
// starts, so an early return below leaves a complete processor whose module is null.
ModuleHostProcessor::ModuleHostProcessor(ModuleAPI& hostApi, const juce::String& nameFile,
                                         const juce::String& libraryFile, int hostId, const LoadData& loadData)
    : ModuleHostProcessor(hostApi, nameFile.fromLastOccurrenceOf("/", false, false)
                                       .fromLastOccurrenceOf("\\", false, false),
                          "description", hostId)
{
    library = std::make_unique<juce::DynamicLibrary>();
    if (!library->open(libraryFile))
        return;
    callbacks.create = reinterpret_cast<CreateVidoduModuleFunction>(library->getFunction("CreateVidoduModule"));
    callbacks.destroy = reinterpret_cast<DestroyVidoduModuleFunction>(library->getFunction("DestroyVidoduModule"));
    if (callbacks.create == nullptr)
        return;
    // The base class already holds moduleApi here, so the library can be given it while it builds
    // its module.
    VidoduModule* created = callbacks.create(moduleApi.get(), &loadData);
    module = dynamic_cast<VoderirModule*>(created);
    if (module == nullptr && created != nullptr)
    {
        // Not a module of this program's kind: hand it back rather than run it.
        if (callbacks.destroy != nullptr)
            callbacks.destroy(created);
    }
}

ModuleHostProcessor::~ModuleHostProcessor()
{
    // This must happen in the destructor's body: the library and the module API belong to the base
    // class and are released afterwards, and the module's code and its destroy function live in
    // that library.
    DestroyModule();
}

// A module goes back through the library's own destroy function when there is one, so that it is
// freed by the side that allocated it; modules from BuildModule come from new and take the delete
// branch. Clearing the pointer makes a second call do nothing.
void ModuleHostProcessor::DestroyModule()
{
    if (module == nullptr)
        return;
    if (callbacks.destroy != nullptr)
        callbacks.destroy(module);
    else
        delete module;
    module = nullptr;
}

std::string ModuleHostProcessor::LoadResource(const std::string& path)
{
    return module != nullptr ? module->LoadResource(path) : ScriptedProcessor::LoadResource(path);
}

bool ModuleHostProcessor::LoadBinary(const uint8_t* bytes, int size)
{
    return module != nullptr ? module->LoadBinary(bytes, size) : ScriptedProcessor::LoadBinary(bytes, size);
}

bool ModuleHostProcessor::SaveState(ByteBuffer& writer, FileTree* resources)
{
    // The panel writes the module's edit rows under this lock on the render thread; a save on
    // another thread reads them. The audio side only tries it, around its post-process step.
    const juce::ScopedLock held(lock);
    return module != nullptr && module->Save(writer, resources);
}

bool ModuleHostProcessor::LoadState(const LoadData& data)
{
    return module != nullptr && module->Load(data);
}

bool ModuleHostProcessor::IsSwitchedOff()
{
    // A missing module counts as switched off, whereas ShouldProcess then just inverts the flag it
    // is given.
    return module == nullptr || module->IsSwitchedOff();
}

bool ModuleHostProcessor::AcceptsSpectralInput()
{
    return module != nullptr && module->AcceptsSpectralInput();
}

bool ModuleHostProcessor::GetToneSettings(ToneSettings& out)
{
    return module != nullptr && module->GetToneSettings(out);
}

const VoderirFrame* ModuleHostProcessor::ProcessFrame(const VoderirFrame* frame)
{
    // Without a module this yields null, unlike ProcessAudio, which passes the incoming frame on.
    return module != nullptr ? module->ProcessFrame(frame) : nullptr;
}

const VoderirFrame* ModuleHostProcessor::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (module == nullptr)
        return frame;
    // A null frame skips the module but still counts as a processed block; blocks that arrive
    // while there is no module are not counted.
    if (frame == nullptr)
    {
        ++blocksProcessed;
        return nullptr;
    }
    const VoderirFrame* result = module->ProcessAudio(audio, frame);
    // The audio thread must not wait for a panel being drawn. If the lock is taken, this block
    // goes out without its post-process step and the result is still returned.
    if (result != nullptr && lock.tryEnter())
    {
        module->PostProcess(result);
        lock.exit();
    }
    ++blocksProcessed;
    return result;
}

bool ModuleHostProcessor::ReservedHook40()
{
    return module != nullptr && module->ReservedHook19();
}

juce::String ModuleHostProcessor::PanelTitle(const juce::String& id)
{
    const auto path = id.toStdString();
    if (strandel::paths::IsAbsolutePath(path))
        return juce::String::fromUTF8(std::string(strandel::paths::FileNameWithoutExtension(path)).c_str());
    // Keeps the title within 30 characters: a text of 31 becomes the four of "... " plus its last
    // 26, and a text of exactly 30 is left alone.
    if (id.length() > 30)
        return "... " + id.getLastCharacters(26);
    return id;
}

void ModuleHostProcessor::InvalidatePanel()
{
    const juce::ScopedLock held(lock);
    if (module == nullptr)
        return;
    // Overwrites the scale in every stored copy so that the next refresh sees the parameters as
    // changed; RefreshPanel then puts the live rows back as it draws them.
    for (int i = 0; i < VoderirModule::kTableSize; ++i)
        module->StoredCopy(i).scale = VoderirModule::kInvalidatedScale;
    module->PaintBackground(PanelTitle(identifier).toStdString());
}

void ModuleHostProcessor::DrawPanel(const Sprite& parent, MouseState& mouse, const KeyRecords& keys,
                                    RenderComponent& page)
{
    // Until pages carry their redraw state, a full redraw comes through InvalidatePanel.
    RefreshPanel(parent, mouse, keys, page, false);
}

void ModuleHostProcessor::RefreshPanel(const Sprite& parent, MouseState& mouse, const KeyRecords& keys,
                                       RenderComponent& page, bool redrawAll)
{
    const juce::ScopedLock held(lock);
    if (module == nullptr || module->DrawsItself(parent, mouse, keys))
        return;
    ModuleAPI& api = GetModuleAPI();
    api.ClearDrawList();
    module->DrawFrame(parent, mouse, keys, page);

    // Focus is shared between hosts, so a focus held by another host counts as none here. It is
    // read once per refresh: focus that moves while the loop draws is picked up by the next call.
    int focusHost = 0, focused = -1;
    api.GetFocusParameter(focusHost, focused);
    if (focusHost != api.GetHost())
        focused = -1;

    ModulationDesc* live = module->GetModulations();
    for (int i = 0; i < kNumPanelParameters; ++i)
    {
        // A focus move redraws two parameters, the one gaining it and the one losing it. Going
        // from 3 to 5 draws 3 without focus and 5 with it; on the next frame neither condition
        // holds.
        const bool focusChanged = (i == focused && i != lastFocusedParameter)
                                  || (i == lastFocusedParameter && i != focused);
        if (!(redrawAll || module->ParameterChanged(i) || focusChanged))
            continue;
        Texture* face = module->GetParameterTexture(i);
        if (face != nullptr)
            face->Clear(); // the face is recorded again from scratch
        module->DrawParameter(i, face, i == focused);
        // Copied after DrawParameter, so the stored row includes whatever drawing did to the live
        // one.
        if (live != nullptr)
            module->StoredCopy(i) = live[i];
    }
    lastFocusedParameter = focused;
}

PanelAppearance ModuleHostProcessor::GetAppearance(int)
{
    if (module != nullptr)
        return module->Apperance();
    // A width of 0 is the answer for a processor without a module.
    PanelAppearance none;
    none.width = 0.0f;
    return none;
}

void ModuleHostProcessor::SetSampleRate(double newRate, int blockSize)
{
    // The rate is recorded even when there is no module yet.
    prepared = true;
    rate = newRate;
    // The module receives whole hertz, so 44100.5 arrives as 44100, while the prepare callback
    // gets the unrounded rate.
    if (module != nullptr)
        module->SetSampleRate(moduleFlag, int(newRate), blockSize);
    if (callbacks.prepare != nullptr)
    {
        int a = 10, b = 100;
        double c = 10.0;
        callbacks.prepare(module, moduleFlag, newRate, 8, a, b, c);
    }
}

bool ModuleHostProcessor::ShouldProcess(bool switchedOff)
{
    return module != nullptr ? module->ShouldProcess(switchedOff) : !switchedOff;
}

int ModuleHostProcessor::GetCategory()
{
    return module != nullptr ? module->GetCategory() : 1;
}
