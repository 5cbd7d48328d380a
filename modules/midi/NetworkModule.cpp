/*
 * Sets up the panel of the module: its processor, a texture for each of the two selectors, and the
 * drawing of both after the base module's own controls.
 */
#include "modules/midi/NetworkModule.h"

#include "modules/framework/ModuleAPI.h"

std::string NetworkModule::OutputSelector::GetItemName(int i)
{
    static const char* const items[] = { kNoOutput, "LOCALHOST", kPrivateAddress, kInternetHost };
    // The bound must follow the length of the table and GetNumItems(); an index outside 0..3
    // yields an empty name instead of reading past the array.
    return i >= 0 && i < 4 ? items[i] : "";
}

NetworkModule::NetworkModule(ModuleAPI& moduleApi) : AbstractMIDIOutputModule(moduleApi, true)
{
    CreateProcessor();
    destinationFace = api.CreateTexture(1);
    formatFace = api.CreateTexture(1);
}

void NetworkModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    destination.DrawSelector(api, MakeSprite(parent, Bounds { 0.1f, 0.15f, 0.8f, 0.15f }), destinationFace, mouse,
                             Style(), -1);
    Format().DrawSelector(api, MakeSprite(parent, Bounds { 0.1f, 0.35f, 0.8f, 0.15f }), formatFace, mouse, Style(), -1);
}

NetworkProcessor::NetworkProcessor(ModuleAPI& hostApi, int hostId) : ModuleHostProcessor(hostApi, kName, hostId)
{
    BuildModule<NetworkModule>();
}
