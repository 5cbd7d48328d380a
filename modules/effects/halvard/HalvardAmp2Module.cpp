/*
 * Splits the left input channel between one renderer per sounding note and writes the remainder
 * back to the left channel and the notes' part to the right. ProcessAudio hands a block to Split,
 * which has MatchVoices pair renderers with the frame's voices and then runs them over shared
 * buffers. The pool owns the renderers; live and spare hold pointers into it, and between blocks a
 * renderer is in exactly one of the two.
 */
#include "modules/effects/halvard/HalvardAmp2Module.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "render/Texture.h"

#include <cmath>

const char* const HalvardAmp2Module::kAbout[kAboutLines] = {
    "A PREVIEW OF THE AMP EXTENSION.",
    "IT SPLITS THE GUITAR INTO",
    "TRANSIENT and TONAL",
    "TONAL: THE HARMONICS OF EVERY",
    "NOTE THE TRACKER HEARS.",
    "TRANSIENT: WHAT REMAINS.",
    "TRANSIENT LEAVES LEFT, TONAL RIGHT,",
    "SO EACH CAN TAKE ITS OWN CHAIN.",
};

HalvardAmp2Module::HalvardAmp2Module(ModuleAPI& moduleApi)
    : VoderirModule(moduleApi, 0), pool(new SplitterVoiceRenderer[kPoolSize])
{
    status = api.CreateTexture(1);
    // Pushed from the last index down, so the spare stack hands out pool[0] first.
    for (int i = kPoolSize - 1; i >= 0; --i)
        spare[spareCount++] = &pool[i];
}

HalvardAmp2Module::~HalvardAmp2Module() = default;

void HalvardAmp2Module::SetSampleRate(bool, int rate, int blockSize)
{
    settings.rate = rate;
    // A block of 480 samples at 48000 Hz gives 10 ms; a rate of 0 gives 0 instead of a division by
    // zero.
    settings.blockMs = rate > 0 ? 1000.0f * float(blockSize) / float(rate) : 0.0f;
    settings.bandwidth = 10.0;
    settings.attackMs = 7;
    settings.releaseMs = 100;
}

const VoderirFrame* HalvardAmp2Module::ProcessFrame(const VoderirFrame* input)
{
    return input;
}

// Works in place and returns the given frame whether or not it split the block. The upper length
// limit protects the fixed-size work buffers.
const VoderirFrame* HalvardAmp2Module::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    // Stereo blocks of up to the split's length; the engine's shorter frames are split as they
    // come, with the renderers' ramps and profile walk scaled to them.
    if (frame == nullptr || audio.kind != Stereo || audio.count < 1 || audio.count > kSplitBlock)
        return frame;
    auto* stereo = static_cast<StereoBlock*>(audio.payload);
    Split(stereo->left, stereo->right, *frame, audio.count);
    return frame;
}

// Moves the top spare renderer to the live list. The two counts always add up to kPoolSize, so
// live cannot overflow; when spare is empty the voice goes without a renderer.
SplitterVoiceRenderer* HalvardAmp2Module::Take()
{
    if (spareCount == 0)
        return nullptr;
    SplitterVoiceRenderer* r = spare[--spareCount];
    r->Begin(settings);
    live[liveCount++] = r;
    return r;
}

void HalvardAmp2Module::MatchVoices(const VoderirFrame& frame)
{
    for (int i = 0; i < liveCount; ++i)
        live[i]->updated = false;

    for (int v = 0, n = frame.voices.LiveCount(); v < n; ++v)
    {
        const VoderirFrame::Voice& voice = frame.voices.voices[v];
        if (voice.note < 0 || voice.note >= kNotes)
            continue; // a note outside MIDI's range has no renderer
        SplitterVoiceRenderer* match = nullptr;
        for (int i = 0; i < liveCount && match == nullptr; ++i)
            if (live[i]->voice.note == voice.note)
                match = live[i];
        if (match != nullptr)
        {
            // Two voices with the same note share this renderer, and the later one's data stays.
            // Age 1 is a new stroke, so the renderer restarts even if it was still sounding.
            match->voice = voice;
            if (voice.age == 1)
                match->Restart();
        }
        else
        {
            // A new stroke takes over a released renderer before a new one is made; one that a
            // voice of this frame has already claimed stays with it.
            if (voice.age == 1)
                for (int i = 0; i < liveCount && match == nullptr; ++i)
                    if (live[i]->ReleaseMark() > 0 && !live[i]->updated)
                        match = live[i];
            if (match != nullptr)
            {
                match->voice = voice;
                match->Restart();
            }
            else if ((match = Take()) != nullptr)
                match->voice = voice;
        }
        if (match != nullptr)
            match->updated = true;
    }

    // Compacts the live list in place and keeps its order. Release is called again on each block
    // in which no voice claims the renderer, until IsDead sends it back to spare.
    int kept = 0;
    for (int i = 0; i < liveCount; ++i)
    {
        SplitterVoiceRenderer* r = live[i];
        if (!r->updated)
            r->Release();
        if (r->IsDead())
            spare[spareCount++] = r;
        else
            live[kept++] = r;
    }
    liveCount = kept;
    // Released renderers are tuned as well, with the last voice they were given.
    for (int i = 0; i < liveCount; ++i)
        live[i]->Tune(live[i]->voice, frame.toneSettings);
}

// The right channel's input is never read. With no live renderer the cleaned input returns on the
// left and the right is silent.
void HalvardAmp2Module::Split(float* left, float* right, const VoderirFrame& frame, int count)
{
    for (int s = 0; s < count; ++s)
        input[s] = std::isfinite(left[s]) ? left[s] : 0.0f; // one bad sample must not ring on in the bands
    // Set before MatchVoices, because Take starts new renderers with these settings.
    settings.blockSamples = count;
    MatchVoices(frame);

    // Renderer after renderer over the block: each sample still passes the renderers in list order.
    for (int s = 0; s < count; ++s)
    {
        residual[s] = input[s];
        tonal[s] = 0.0;
    }
    for (int i = 0; i < liveCount; ++i)
        live[i]->RenderBlock(input, residual, tonal, count);
    for (int s = 0; s < count; ++s)
    {
        left[s] = float(residual[s]);
        right[s] = float(tonal[s]);
    }
}

void HalvardAmp2Module::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    const Canvas2::Style& style = Style();
    // The base painted the header's grey and the title; the maker's line goes under it.
    if (headerTexture != nullptr)
        headerTexture->DrawText(kMaker, Bounds { 0.0f, 0.55f, 1.0f, 0.4f }, style.labelColor, 1, style.font);
    if (bodyTexture != nullptr)
    {
        // Eight lines of 0.0875 each, so the last one ends at 0.78 of the texture.
        const float h = 0.7f / float(kAboutLines);
        for (int i = 0; i < kAboutLines; ++i)
            bodyTexture->DrawText(kAbout[i], Bounds { 0.04f, 0.08f + h * float(i), 0.92f, h }, style.labelColor, 1,
                                  style.font);
    }
    if (status != nullptr)
    {
        status->Clear();
        status->DrawTag(kStatus);
    }
}

void HalvardAmp2Module::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    api.SetColor(kDrawColour);
    DrawSprite(MakeSprite(parent, Bounds { 0.03f, 0.83f, 0.94f, 0.11f }), status);
}

void HalvardAmp2Module::DrawParameter(int i, Texture* tex, bool focused)
{
    if (i <= 1)
        VoderirModule::DrawParameter(i, tex, focused);
    else if (i == 2 && tex != nullptr)
        tex->DrawSwitch('D', false, focused, Style());
}
