/*
 * Runs the convolution reverb as a module, with its state, audio, knobs and panel. A seed or a
 * file yields the response, InstallProcessor wraps it in a prepared ConvolverProcessor, and
 * ProcessAudio reads the one published last and mixes its output with the dry signal. Seed, file
 * and display points are shared under stateLock, the response and its rate under responseLock;
 * ProcessAudio takes neither. ReverbProcessor hosts the module and passes the offline flag on to
 * it.
 */
#include "modules/effects/convolution/ReverbModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/AudioNoticeCodes.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/convolution/GenerateReverbImpulseResponse.h"
#include "modules/effects/convolution/ReadImpulseResponseFile.h"
#include "modules/effects/convolution/ResponseFilePath.h"
#include "modules/effects/convolution/ReverbBinaryState.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kCategory = 5;
constexpr int kDryWetFlags = 3;
constexpr int kDisplayPoints = 9999;

bool StartsWith(const std::string& text, const char* prefix, size_t letters)
{
    return text.size() >= letters && text.compare(0, letters, prefix, letters) == 0;
}

std::string ValueText(const TreeTextNode& node)
{
    return node.GetNumChildren() > 0 ? node.GetChild(0)->GetText(false) : std::string {};
}

double Clamped01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
}

ReverbModule::ReverbModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, kCategory)
{
    generateButton = api.CreateButton("GENERATE", nullptr);
    displayTexture = api.CreateTexture(1);
    // Set before loading, so that a state without a dry/wet value keeps 0.5.
    SetParameter(kDryWet, 0.5);
    api.SetParameterFlags(api.GetHost(), kDryWet, kDryWetFlags);
    api.GetSampleRate(sampleRate, blockSize);
    // No processor is installed then, and ProcessAudio passes the audio through unchanged.
    if (sampleRate == 0 || (blockSize != 128 && blockSize != 256))
        return;

    // Loading only records the file or seed; the response is built once, below. The bytes are
    // tried only if the tree named neither.
    const bool restored = (data.HasTree() && Load(data))
        || (data.HasBytes() && LoadBinary(data.bytes->begin, data.bytes->Size()));
    // A file that can't be read installs nothing, but its path stays set and is saved again.
    if (!restored)
        GenerateImpulseResponse(kDefaultReverbSeed);
    else if (HasResponseFile())
        LoadImpulseResponse(GetResponseFile());
    else
        GenerateImpulseResponse(GetSeed());
    // The knobs show the seed's settings (a file response leaves the seed at 0 and the knobs hidden).
    SetSeed(GetSeed());
}

ReverbModule::~ReverbModule()
{
    // The audio thread no longer runs this module; the processor's threads are joined here.
    installed.Publish(nullptr);
}

void ReverbModule::SetParameter(int i, double value)
{
    if (modulations != nullptr)
        modulations[i].SetValue(value);
}

uint64_t ReverbModule::GetSeed() const
{
    const std::lock_guard<std::mutex> guard(stateLock);
    return seed;
}

juce::File ReverbModule::GetResponseFile() const
{
    const std::lock_guard<std::mutex> guard(stateLock);
    return responseFile;
}

bool ReverbModule::HasResponseFile() const
{
    const std::lock_guard<std::mutex> guard(stateLock);
    return responseFile != juce::File();
}

void ReverbModule::SetResponseFile(const juce::File& file)
{
    const std::lock_guard<std::mutex> guard(stateLock);
    responseFile = file;
}

std::vector<float> ReverbModule::GetDisplayPoints() const
{
    const std::lock_guard<std::mutex> guard(stateLock);
    return displayPoints;
}

// Records the seed and moves the knobs, without building a response. A byte above 100 stops its
// knob at 1 (38 gives 0.38, 180 gives 1), while the seed keeps the full byte.
void ReverbModule::SetSeed(uint64_t newSeed)
{
    {
        const std::lock_guard<std::mutex> guard(stateLock);
        seed = newSeed;
    }
    const ReverbSeedBytes bytes = SplitReverbSeed(newSeed);
    SetParameter(kRoom, std::min(1.0, bytes.room / 100.0));
    SetParameter(kDamping, std::min(1.0, bytes.damping / 100.0));
    SetParameter(kReflection, std::min(1.0, bytes.reflection / 100.0));
}

void ReverbModule::GenerateImpulseResponse(uint64_t newSeed)
{
    {
        // The inner scope frees responseLock before stateLock is taken, so the two are never held
        // together and can't deadlock.
        const std::lock_guard<std::mutex> guard(responseLock);
        GenerateReverbImpulseResponse(newSeed, response);
        responseRate = 44100;
        InstallProcessor();
    }
    const std::lock_guard<std::mutex> guard(stateLock);
    seed = newSeed;
}

bool ReverbModule::LoadImpulseResponse(const juce::File& file)
{
    // Read into locals outside the lock: an unreadable file leaves the old response in place, and
    // the slow part keeps nobody waiting.
    juce::AudioBuffer<float> read;
    int rate = 0;
    if (!ReadImpulseResponseFile(file, read, rate))
        return false;
    {
        const std::lock_guard<std::mutex> guard(responseLock);
        try
        {
            response = std::move(read);
            responseRate = rate;
            InstallProcessor();
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    const std::lock_guard<std::mutex> guard(stateLock);
    // 0 stands for a file response. The path itself is left to the caller.
    seed = 0;
    return true;
}

// Call with responseLock held, since this reads the response and its rate. The processor is fully
// prepared before Publish shows it to the audio thread.
void ReverbModule::InstallProcessor()
{
    auto next = std::make_shared<Installed>();
    next->processor = std::make_shared<ConvolverProcessor>(&response, responseRate);
    next->processor->setPlayConfigDetails(2, 2, sampleRate, blockSize);
    next->processor->setNonRealtime(nonRealtime.load());
    next->processor->prepareToPlay(sampleRate, blockSize);
    // Allocated here so that ProcessAudio needn't; at least one sample, or its loop over pieces
    // would not advance.
    next->wet.setSize(2, std::max(blockSize, 1));
    // The old one goes once no audio step can see it (destroying a processor joins its threads).
    installed.Publish(std::move(next));
    tailSeconds.store(responseRate > 0 ? double(response.getNumSamples()) / double(responseRate) : 0.0,
                      std::memory_order_relaxed);
}

void ReverbModule::SetNonRealtime(bool offline)
{
    // The stored flag reaches processors installed later, the call below the one in use.
    nonRealtime.store(offline);
    if (auto current = installed.Get())
        current->processor->setNonRealtime(offline);
}

std::shared_ptr<ConvolverProcessor> ReverbModule::GetProcessor() const
{
    auto current = installed.Get();
    return current != nullptr ? current->processor : nullptr;
}

juce::AudioBuffer<float> ReverbModule::CopyResponse() const
{
    const std::lock_guard<std::mutex> guard(responseLock);
    return response;
}

bool ReverbModule::Save(ByteBuffer& writer, FileTree*)
{
    const juce::File file = GetResponseFile();
    if (file != juce::File())
    {
        writer.AppendKeyQuoted("file : ", file.getFullPathName().toStdString(), true);
    }
    else
    {
        // Written signed because Load reads it with strtoll: a room byte of 128 or more makes the
        // number negative, and the cast back to uint64_t restores the same bits.
        writer.AppendKeyString("seed : ", std::to_string(int64_t(GetSeed())).c_str(), true);
    }
    WriteParameter(writer, "drywet", kDryWet);
    return true;
}

bool ReverbModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    // Dry/wet alone doesn't count as restored, so the constructor goes on to the bytes or the
    // default seed.
    bool found = false;
    for (int k = 0; k < data.tree->GetNumChildren(); ++k)
    {
        const TreeTextNode& child = *data.tree->GetChild(k);
        if (StartsWith(child.name, "drywet", 6))
        {
            // A value that ReadParameter doesn't take is read as a plain number and limited to
            // 0..1.
            if (!ReadParameter(child, kDryWet, ModulationDesc(ModulationDesc::ZERO)))
                SetParameter(kDryWet, Clamped01(std::strtod(ValueText(child).c_str(), nullptr)));
        }
        else if (StartsWith(child.name, "file", 4))
        {
            std::string path = ValueText(child);
            StripQuotesInPlace(path);
            SetResponseFile(ResponseFileFromPath(path));
            found = true;
        }
        else if (StartsWith(child.name, "seed", 4))
        {
            SetSeed(uint64_t(std::strtoll(ValueText(child).c_str(), nullptr, 10)));
            found = true;
        }
    }
    return found;
}

bool ReverbModule::LoadBinary(const uint8_t* bytes, int size)
{
    ReverbBinaryState state;
    if (!ParseReverbBinaryState(bytes, size, state))
        return false;
    switch (state.kind)
    {
    case ReverbBinaryState::seed:
        SetSeed(state.seedValue);
        SetParameter(kDryWet, state.dryWet);
        break;
    case ReverbBinaryState::file:
        SetResponseFile(ResponseFileFromPath(state.path));
        SetParameter(kDryWet, state.dryWet);
        break;
    // Dry/wet stays as it was; the 0 in the state is only the struct's default here.
    case ReverbBinaryState::defaultSeed:
        SetSeed(kDefaultReverbSeed);
        break;
    }
    return true;
}

std::string ReverbModule::LoadResource(const std::string& path)
{
    // The result is empty on success, else a message. This check comes before loading, so a
    // refused path changes nothing.
    if (auto refused = UnquotablePathMessage(path); !refused.empty())
        return refused;
    const juce::File file = ResponseFileFromPath(path);
    if (file == juce::File() || !LoadImpulseResponse(file))
        return "Can't load " + path + " as impulse response";
    // Set only after the load worked, so a failed one doesn't replace the stored path.
    SetResponseFile(file);
    // Loading runs off the render thread, which alone writes the panel's textures.
    displayStale.store(true, std::memory_order_release);
    return {};
}

void ReverbModule::SetSampleRate(bool, int rate, int block)
{
    // Only recorded: the installed processor keeps the settings it was prepared with until
    // InstallProcessor runs again.
    sampleRate = rate;
    blockSize = block;
}

const VoderirFrame* ReverbModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    const auto current = installed.Read();
    if (!current)
        return frame;
    const float w = processModulations != nullptr ? float(processModulations[kDryWet].Value()) : 0.5f;
    if (audio.count != blockSize || audio.count <= 0)
        return frame;
    StereoBlock* stereo = audio.AsStereo();
    if (stereo == nullptr)
        return frame;
    juce::AudioBuffer<float>& wet = current->wet;
    // The scratch buffer may be shorter than the block after a change of block size: 256 samples
    // then run as two pieces of 128.
    const int piece = wet.getNumSamples();
    // The dry share first, keeping each piece's input for the convolver.
    for (int start = 0; start < audio.count; start += piece)
    {
        const int n = std::min(piece, audio.count - start);
        wet.copyFrom(0, 0, stereo->left + start, n);
        wet.copyFrom(1, 0, stereo->right + start, n);
        // A view on the wet samples without a copy, cut to n. The convolver works in place there,
        // while stereo still holds the dry input for the mix.
        juce::AudioBuffer<float> view(wet.getArrayOfWritePointers(), 2, n);
        current->processor->processBlock(view, midi);
        for (int i = 0; i < n; ++i)
        {
            stereo->left[start + i] = (1.0f - w) * stereo->left[start + i] + w * wet.getSample(0, i);
            stereo->right[start + i] = (1.0f - w) * stereo->right[start + i] + w * wet.getSample(1, i);
        }
    }
    CountLateTailBlocks(*current);
    return frame;
}

void ReverbModule::CountLateTailBlocks(Installed& current) noexcept
{
    // Late tail blocks mean the tail threads do not keep up (an overloaded machine): say so.
    const uint64_t late = current.processor->LateTailBlocks();
    if (late <= current.lateCounted)
        return;
    // lateCounted belongs to one processor, lateTailBlocks sums over all of them: with 5 late, 3
    // counted and a sum of 10 so far, 2 are added and the notice says 12.
    const uint64_t total = lateTailBlocks.fetch_add(late - current.lateCounted, std::memory_order_relaxed)
        + (late - current.lateCounted);
    current.lateCounted = late;
    if (notices != nullptr)
        RaiseAudioNotice(*notices, AudioNoticeCode::reverbTailLate,
                         int32_t(std::min<uint64_t>(total, uint64_t(INT32_MAX))), api.GetHost());
}

void ReverbModule::GenerateFromKnobs()
{
    const auto percent = [this](int i) {
        return uint64_t(std::floor((modulations != nullptr ? modulations[i].Value() : 0.0) * 100.0 + 0.5));
    };
    const uint64_t r = percent(kRoom), d = percent(kDamping), f = percent(kReflection);
    juce::Random random;
    juce::int64 x = 0;
    while (x < 1)
        x = random.nextInt64();
    // The low 40 bits are random, so equal knob settings still give new responses. The top three
    // bytes hold the percentages: 38, 10 and 5 come back unchanged from SplitReverbSeed.
    const uint64_t low = uint64_t(x) & ((uint64_t(1) << 40) - 1);
    // Cleared, or Save would go on writing the file instead of the seed.
    SetResponseFile(juce::File());
    GenerateImpulseResponse((r << 56) + ((d % 256) << 48) + ((f % 256) << 40) + low);
    DrawImpulseResponse(displayTexture);
}

void ReverbModule::DrawImpulseResponse(Texture* tex)
{
    // The first samples of the first channel across x 0.05 to 0.95, the full height for -1 to 1.
    const juce::AudioBuffer<float> r = CopyResponse();
    if (tex == nullptr || r.getNumSamples() == 0 || r.getNumChannels() == 0)
        return;
    const int n = std::min(r.getNumSamples(), kDisplayPoints);
    std::vector<float> points(size_t(2 * n));
    for (int i = 0; i < n; ++i)
    {
        points[size_t(2 * i)] = 0.05f + 0.9f * (n > 1 ? float(i) / float(n - 1) : 0.0f);
        // A sample of 1 lands at y = 0, 0 at 0.5 and -1 at 1; louder ones stay at the edge.
        points[size_t(2 * i + 1)] = 0.5f - 0.5f * std::clamp(r.getSample(0, i), -1.0f, 1.0f);
    }
    {
        const std::lock_guard<std::mutex> guard(stateLock);
        // Swapped under the lock so that GetDisplayPoints can't copy a half-written list; the old
        // points are freed after the lock is gone.
        displayPoints.swap(points);
    }
    // Only the render thread writes the points, so drawing from them needs no lock.
    tex->Clear();
    tex->DrawInsetPanel(0.0f, 0.0f, 1.0f, 1.0f);
    tex->DrawPolyline(displayPoints.data(), n, 0.02f, Style().labelColor);
}

void ReverbModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    DrawImpulseResponse(displayTexture);
}

void ReverbModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    // The exchange takes the flag and clears it, so several loads between two frames cost one
    // drawing; it pairs with the release in LoadResource.
    if (displayStale.exchange(false, std::memory_order_acq_rel))
        DrawImpulseResponse(displayTexture);
    DrawSprite(MakeSprite(parent, Bounds { 0.02f, 0.12f, 0.96f, 0.26f }), displayTexture);

    const Sprite button = MakeSprite(parent, Bounds { 0.6f, 0.61f, 0.38f, 0.09f });
    DrawSprite(button, generateButton);
    if (mouse.Over(button) && mouse.Click())
        GenerateFromKnobs();

    // Each knob glows with its own value; only dry/wet is a widget that cables reach.
    const auto knob = [&](int i, const Bounds& bounds) {
        const Sprite sprite = MakeSprite(parent, bounds);
        // The sprite is returned even without values, because the dry/wet one is registered below
        // either way.
        if (modulations == nullptr)
            return sprite;
        api.Knob(sprite, i, modulations[i], mouse);
        DrawSprite(sprite, parameterTextures[i], float(modulations[i].Value()));
        return sprite;
    };
    // These knobs only feed a new seed, so a file response hides them. GENERATE still works then:
    // it uses their values and drops the file.
    if (!HasResponseFile())
    {
        knob(kRoom, Bounds { 0.0f, 0.38f, 0.33f, 0.22f });
        knob(kDamping, Bounds { 0.33f, 0.38f, 0.33f, 0.22f });
        knob(kReflection, Bounds { 0.67f, 0.38f, 0.33f, 0.22f });
    }
    const Sprite dryWet = knob(kDryWet, Bounds { 0.2f, 0.71f, 0.6f, 0.28f });
    api.RegisterWidget(api.GetHost(), kDryWet, dryWet);
}

void ReverbModule::DrawParameter(int i, Texture* tex, bool focused)
{
    static const char* const captions[] = { "DRY / WET", nullptr, "ROOM SIZE", "DAMPING", "REFLECTION" };
    if (i >= 0 && i < 5 && captions[i] != nullptr)
        PaintKnob(i, tex, focused, captions[i]);
}

ReverbProcessor::ReverbProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data,
                                 const std::atomic<bool>* flag, AudioNoticeQueue* notices)
    : ModuleHostProcessor(hostApi, "Reverb", hostId), offlineFlag(flag)
{
    BuildModule<ReverbModule>(data);
    if (GetModule() != nullptr)
        Module().SetNoticeQueue(notices);
}

double ReverbProcessor::GetTailSeconds() const
{
    // The cast holds because the constructor builds a ReverbModule and no other type.
    const auto* reverb = static_cast<const ReverbModule*>(GetModule());
    return reverb != nullptr ? reverb->GetTailSeconds() : 0.0;
}

const VoderirFrame* ReverbProcessor::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    // The flag is polled at each call, but the module is told only when it changes; flipping
    // offline makes the two equal again.
    if (offlineFlag != nullptr && offlineFlag->load(std::memory_order_relaxed) != offline)
    {
        offline = !offline;
        Module().SetNonRealtime(offline);
    }
    return ModuleHostProcessor::ProcessAudio(audio, frame);
}

std::shared_ptr<Processor2> MakeReverbProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
{
    return std::make_shared<ReverbProcessor>(hostApi, hostId, data);
}
