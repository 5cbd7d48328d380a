/*
 * Turns a plug-in description into the processor that runs in a rack slot. CreateProcessor tries
 * the built-in and engine processors first, then the formats it knows by name, and last an
 * external plug-in. Failure is a null result, often with a text in error, but some paths return
 * null with no text. Skin files are first resolved to the plug-in they draw for. Module libraries
 * must lie in the Modules folder or have been registered through AllowModuleLibrary, whose set is
 * shared under one mutex.
 */
#include "modules/framework/ModuleFactory.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "app/UserDataFolder.h"
#include "engine/PluginManager.h"
#include "engine/VoderirEngine.h"
#include "modules/effects/MediaProcessors.h"
#include "modules/effects/convolution/ConvolverModule.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/PreparedPluginInstances.h"
#include "modules/midi/ExternalVSTProcessor.h"
#include "modules/samplers/SFZSamplerProcessor.h"
#include "modules/samplers/VelmSamplerProcessor.h"
#include "platform/Paths.h"
#include "platform/SafeText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <set>

namespace
{
namespace paths = strandel::paths;

constexpr int kInstrumentList = 0, kEffectList = 1;

// A local static is created on first use, and C++ makes that creation thread-safe, so the lock
// works even for calls made during static initialisation.
std::mutex& allowedLock()
{
    static std::mutex m;
    return m;
}

// Reach this only with allowedLock held; both users take it first.
std::set<juce::String>& allowedLibraries()
{
    static std::set<juce::String> s;
    return s;
}

juce::String FileNameOf(const juce::String& path)
{
    return juce::String(std::string(paths::FileName(path.toStdString())));
}

bool HasExtension(const juce::String& path, const char* extension)
{
    return path.endsWithIgnoreCase(extension);
}

// A module library that is not allowed still gets a processor without module: the slot runs
// nothing, and the patch saves the library's name back unchanged.
VSTHostProcessor* ModuleLibrary(ModuleAPI& api, const juce::PluginDescription& d, const LoadData& state, int host)
{
    const auto& file = d.fileOrIdentifier;
    if (!IsModuleLibraryAllowed(file))
    {
        api.ShowMessage("Module library not loaded, it is outside the Modules folder: " + file.toStdString());
        return new ModuleHostProcessor(api, file, FileNameOf(file), host);
    }
    // Only an allowed library receives the saved state.
    return new ModuleHostProcessor(api, file, file, host, state);
}

// An absolute path counts when it ends in .caf or .sfz or passes through a folder so named:
// /lib/Piano.caf/main matches. A relative Piano.sfz counts only if its format is SFZ.
bool IsSampleFile(const juce::PluginDescription& d)
{
    const auto& id = d.fileOrIdentifier;
    const bool absolute = paths::IsAbsolutePath(id.toStdString());
    if (absolute && (id.containsIgnoreCase(".caf/") || HasExtension(id, ".caf") || id.containsIgnoreCase(".sfz/")
                     || HasExtension(id, ".sfz")))
        return true;
    return d.pluginFormatName == "SFZ";
}

// Numbered built-ins K_N with both parts non-zero.
bool SplitNumbered(const juce::String& id, int& k, juce::int64& n)
{
    // "1_23" gives k 1 and n 23, while "12", "0_5" and "5_" are refused. k and n may be written
    // even when the result is false, so use them only after true.
    if (id.isEmpty() || !id.containsOnly("0123456789_") || !id.containsChar('_'))
        return false;
    k = id.upToFirstOccurrenceOf("_", false, false).getIntValue();
    n = id.fromFirstOccurrenceOf("_", false, false).getLargeIntValue();
    return k != 0 && n != 0;
}

VSTHostProcessor* BuiltInFormat(ModuleAPI& api, VoderirEngine& engine, const juce::PluginDescription& d,
                                const LoadData& state, int host, std::string& error)
{
    const auto& id = d.fileOrIdentifier;
    // The address is passed, not the present value, so a cabinet can follow later changes of the
    // flag. The engine has to outlive that use.
    const std::atomic<bool>* offline = &engine.NonRealtimeFlag();
    int k = 0;
    juce::int64 n = 0;
    if (id == "Cabinet")
        return new CabinetProcessor(api, host, state, offline);
    // The test that the file exists lets a missing file end in the error below instead of an empty
    // cabinet.
    if (paths::IsLocalAbsolutePath(id.toStdString()) && juce::File(id).existsAsFile())
        return new CabinetProcessor(api, host, juce::File(id), offline);
    if (SplitNumbered(id, k, n) && k == 1)
        return new CabinetProcessor(api, host, int64_t(n), offline);
    error = NotAvailableMessage(id);
    return nullptr;
}

// An external plug-in, hosted by its own processor once its instance exists.
VSTHostProcessor* ExternalPlugin(ModuleAPI& api, VoderirEngine& engine, const juce::PluginDescription& d,
                                 const LoadData& state, int host, std::string& error)
{
    // This kind is turned down before an instance is sought. The .dll ending is compared without
    // regard to case and counts whatever format is named.
    const bool vst2 = d.pluginFormatName == "VST" || HasExtension(d.fileOrIdentifier, ".dll");
    if (vst2)
    {
        error = "Plugin could not be loaded";
        return nullptr;
    }
    juce::String message;
    bool prepared = false;
    // prepared says whether an answer was already there, even a null one. Testing instance alone
    // would attempt the load a second time after a prepared failure.
    auto instance = prepared_plugins::Take(engine, d, prepared);
    // An engine that has no sample rate yet would pass 0, so 44100 stands in for it.
    if (!prepared)
        instance = prepared_plugins::Create(engine, d, engine.GetSampleRate() > 0 ? engine.GetSampleRate() : 44100, 128,
                                            message);
    // The processor takes over ownership of the instance; it must not be used here afterwards.
    if (instance != nullptr)
        return new ExternalVSTProcessor(api, engine, host, std::move(instance), {}, {},
                                        d.manufacturerName.toStdString(), state);
    const auto name = d.name.isNotEmpty() ? d.name : d.fileOrIdentifier;
    error = "Could not load \"" + name.toStdString() + "\"";
    return nullptr;
}

// A skin names the plug-in it draws for; false when the file names none (an ordinary
// description then).
bool SkinKey(const juce::String& identifier, juce::String& key, std::string& error)
{
    // Three outcomes: false means no skin, true with an empty error means key is valid, and true
    // with an error means the skin failed. Callers must look at both.
    const auto relative = identifier.toStdString();
    // An identifier that leaves the file tree, by an absolute path or by "..", is an error and not
    // an ordinary description.
    if (paths::IsAbsolutePath(relative) || identifier.contains(".."))
    {
        error = "Error loading skin file";
        return true;
    }
    auto tree = OpenFileTree(nullptr, false, false);
    if (tree == nullptr)
        return false;
    ByteBuffer bytes;
    // ReadFile returns an error text, so an empty result means success.
    if (!tree->ReadFile(relative, bytes).empty())
    {
        error = "Error loading skin file";
        return true;
    }
    // Only the first three tokens count: some name, a colon, and the value. A file starting with
    // plugin : "Foo" yields the key Foo; the first name itself is not compared.
    TreeTextReader reader(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
    if (reader.NextToken() == nullptr)
        return false;
    const char* colon = reader.NextToken();
    if (colon == nullptr || std::string(colon) != ":")
        return false;
    const char* value = reader.NextToken();
    if (value == nullptr)
        return false;
    std::string text = value;
    StripQuotesInPlace(text);
    key = strandel::TextFromBytes(text);
    return true;
}

bool FindSkinned(VoderirEngine& engine, const juce::String& key, juce::PluginDescription& found)
{
    // Effects are searched first, so a key present in both lists resolves to the effect.
    return engine.FindPluginDescription(kEffectList, key, found) || engine.FindPluginDescription(kInstrumentList, key, found);
}

VSTHostProcessor* Skin(ModuleAPI& api, VoderirEngine& engine, const juce::PluginDescription& d, const LoadData& state,
                       int host, std::string& error, bool& handled)
{
    juce::String key;
    // With handled false, CreateProcessor goes on and treats the description as an external
    // plug-in; with handled true its null result is final.
    handled = SkinKey(d.fileOrIdentifier, key, error);
    if (!handled || !error.empty())
        return nullptr;
    juce::PluginDescription found;
    if (!FindSkinned(engine, key, found))
    {
        error = "This patch could not be loaded, since " + key.toUpperCase().toStdString() + " has not been installed.";
        return nullptr;
    }
    juce::String message;
    bool prepared = false;
    auto instance = prepared_plugins::Take(engine, found, prepared);
    if (!prepared)
        instance = prepared_plugins::Create(engine, found, engine.GetSampleRate() > 0 ? engine.GetSampleRate() : 44100,
                                            128, message);
    if (instance == nullptr)
    {
        error = "Could not find skinned plugin: " + found.fileOrIdentifier.toStdString();
        return nullptr;
    }
    // Name and identifier come from the skin, so the slot is tied to the skin file, while the
    // manufacturer is that of the plug-in found.
    return new ExternalVSTProcessor(api, engine, host, std::move(instance), d.name.toStdString(),
                                    d.fileOrIdentifier.trim().toStdString(), found.manufacturerName.toStdString(),
                                    state);
}
}

bool FindSkinnedPlugin(VoderirEngine& engine, const juce::PluginDescription& skin, juce::PluginDescription& found)
{
    juce::String key;
    std::string error;
    // SkinKey also returns true on failure, so error must be empty before key is used. found is
    // handed only to the last step.
    return skin.pluginFormatName == "Skin" && SkinKey(skin.fileOrIdentifier, key, error) && error.empty()
           && FindSkinned(engine, key, found);
}

void AllowModuleLibrary(const juce::String& path)
{
    const std::lock_guard<std::mutex> l(allowedLock());
    // Stored as JUCE's full path name, the same form IsModuleLibraryAllowed looks up, so both
    // sides compare equal text.
    allowedLibraries().insert(juce::File(path).getFullPathName());
}

bool IsModuleLibraryAllowed(const juce::String& path)
{
    // ".." could climb out of the Modules folder while the text still starts inside it.
    if (!paths::IsLocalAbsolutePath(path.toStdString()) || path.contains(".."))
        return false;
    const juce::File file(path);
    const juce::File modules(juce::String(GetUserDataFolder("Modules")));
    // isAChildOf accepts files at any depth below the folder, so libraries may sit in subfolders.
    if (file.isAChildOf(modules))
        return true;
    const std::lock_guard<std::mutex> l(allowedLock());
    return allowedLibraries().count(file.getFullPathName()) != 0;
}

VSTHostProcessor* CreateProcessor(ModuleAPI* apiPointer, VoderirEngine& engine, const juce::PluginDescription& d,
                                  const LoadData* statePointer, int host, std::string& error)
{
    if (apiPointer == nullptr)
    {
        error = "No module API";
        return nullptr;
    }
    ModuleAPI& api = *apiPointer;
    // Stands in for a missing state, so the code below can pass a reference without null checks.
    // It lives only until this call returns.
    const LoadData none;
    const LoadData& state = statePointer != nullptr ? *statePointer : none;
    const auto& id = d.fileOrIdentifier;
    const auto& format = d.pluginFormatName;

    // A processor or an error text ends the search here; null without text means the identifier is
    // not one of these.
    if (auto* p = CreateBuiltInProcessor(api, id, &state, engine, host, error); p != nullptr || !error.empty())
        return p;
    bool matched = false;
    // matched decides, not the pointer, because a matched identifier may still yield null.
    if (auto* p = CreateEngineProcessor(api, id, state, engine, host, error, matched); matched)
        return p;
    if (format == "Vidodu")
        return id.isEmpty() ? nullptr : ModuleLibrary(api, d, state, host);
    // Runs before the later format tests, so an absolute .sfz path goes to the sampler even when
    // its format is LOOP. The two excluded formats go on to the tests below.
    if (format != "NHX" && format != "EQX" && IsSampleFile(d))
        return new SFZSamplerProcessor(api, host, id, state, engine.GetAudioFormatManager());
    // A path that is not local and absolute gives null with no error text.
    if (format == "LOOP")
        return !strandel::paths::IsLocalAbsolutePath(id.toStdString()) ? nullptr : new BackingLoopProcessor(api, engine, host, juce::File(id));
    if (format == "instrument")
        return new VelmSamplerProcessor(api, host, id, engine.GetAudioFormatManager());
    if (format == "Reverb")
        return CreateEngineProcessor(api, "Reverb", state, engine, host, error, matched);
    // A patch names its cabinet "Cabinet", whether or not the plug-in lists have been built yet.
    if (format == "Built-in" || id == "Cabinet")
    {
        int k = 0;
        juce::int64 n = 0;
        // "100_7" becomes the engine's reverb, while "1_7" goes on to BuiltInFormat and becomes a
        // cabinet.
        if (SplitNumbered(d.fileOrIdentifier, k, n) && k == 100) // the numbered reverb
            return CreateEngineProcessor(api, "Reverb", state, engine, host, error, matched);
        return BuiltInFormat(api, engine, d, state, host, error);
    }
    if (format == "Skin")
    {
        bool handled = false;
        auto* p = Skin(api, engine, d, state, host, error, handled);
        // An unhandled skin falls through to ExternalPlugin with its original description.
        if (handled)
            return p;
    }
    return ExternalPlugin(api, engine, d, state, host, error);
}

void InstallModuleFactory()
{
    // The lambda captures nothing, so it can be kept for as long as the program runs. Until this
    // call PluginManager does not have this factory.
    PluginManager::SetProcessorFactory(
        [](ModuleAPI* api, VoderirEngine& engine, const juce::PluginDescription& d, const LoadData* state, int host,
           std::string& error) { return CreateProcessor(api, engine, d, state, host, error); });
}
