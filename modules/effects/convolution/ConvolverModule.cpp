/*
 * Holds one impulse response, synthesized from a seed or read from a file, and convolves the audio
 * with it. A change is stored under responseLock, InstallCopyOfResponse prepares a processor on
 * its own copy, and ProcessAudio picks it up from the hand-over. The constructors fill in the
 * response only; audio passes unchanged until SetSampleRate or InstallResponse publishes a
 * processor. After that the visible seed follows the processor that is playing, because
 * ProcessAudio stores it on meeting a new serial. Where both locks are needed, installLock is
 * taken before responseLock.
 */
#include "modules/effects/convolution/ConvolverModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/convolution/ReadImpulseResponseFile.h"
#include "modules/effects/convolution/ResponseFilePath.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
constexpr int kCategory = 1;
constexpr int kGeneratedRate = 44100;

// The value of an entry is the text of its first child. An entry without children gives an empty
// string, so no missing child is read.
std::string ValueText(const TreeTextNode& node)
{
    return node.GetNumChildren() > 0 ? node.GetChild(0)->GetText(false) : std::string {};
}

// A signed 64-bit decimal and nothing else (spaces around it aside).
bool ParseSeed(std::string text, int64_t& out)
{
    StripQuotesInPlace(text);
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars takes a leading minus but no plus, so a plus has to be skipped by hand.
    if (*begin == '+')
        ++begin;
    int64_t value = 0;
    const auto [at, error] = std::from_chars(begin, end, value);
    // Text left over, as in "12x", and a number too large for 64 bits are both refused, and out
    // keeps its old value.
    if (error != std::errc() || at != end)
        return false;
    out = value;
    return true;
}

// The square root lifts small values: 1/120 gives sqrt(0.25) = 0.5, and full brightness is reached
// at 1/30. Negative values count as 0. NaN passes through std::max here and, like infinity, ends
// as 0.
float BarGrey(float value)
{
    const float b = std::sqrt(30.0f * std::max(value, 0.0f));
    return std::isfinite(b) ? std::min(b, 1.0f) : 0.0f;
}
}

void ConvolverModule::Construct()
{
    similarButton = api.CreateButton("SIMILAR TO REFERENCE", nullptr);
    randomButton = api.CreateButton("RANDOM", nullptr);
    referenceButton = api.CreateButton("SET AS REFERENCE", nullptr);
    currentDisplay = api.CreateTexture(1);
    referenceDisplay = api.CreateTexture(1);
}

// The state is tried in order: a tree that Load accepts, then binary bytes, then the default seed.
// A tree without a usable entry therefore falls through to the other two.
ConvolverModule::ConvolverModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, kCategory)
{
    Construct();
    if (!data.HasTree() || !Load(data))
    {
        if (data.HasBytes())
            LoadBinary(data.bytes->begin, data.bytes->Size()); // accepts nothing: the seed stays 0
        else
            seed.store(kDefaultSeed);
    }
    const std::lock_guard<std::mutex> guard(responseLock);
    // A file named by the patch skips the synthesis even when it could not be read, so a generated
    // cabinet does not take its place.
    if (responseFile == juce::File())
    {
        responseRate = kGeneratedRate;
        responseSeed = seed.load();
        SynthesizeImpulseResponse(responseSeed, response);
    }
}

// The seed stays 0 here, which makes GetCabinetName and Save use the file's path, also when
// reading the file failed.
ConvolverModule::ConvolverModule(ModuleAPI& moduleApi, const juce::File& file) : VoderirModule(moduleApi, kCategory)
{
    Construct();
    ReadFile(file);
}

ConvolverModule::ConvolverModule(ModuleAPI& moduleApi, int64_t newSeed) : VoderirModule(moduleApi, kCategory)
{
    Construct();
    // Stored directly, since there is no installed processor yet from which the audio step could
    // take the seed.
    seed.store(newSeed);
    {
        const std::lock_guard<std::mutex> guard(responseLock);
        responseRate = kGeneratedRate;
        responseSeed = newSeed;
        SynthesizeImpulseResponse(newSeed, response);
    }
    // The starting cabinet is its own first reference. DrawControls sees a name that differs from
    // its empty referenceText and draws the reference display.
    chosenReference = GetCabinetName();
}

ConvolverModule::~ConvolverModule()
{
    // The audio thread no longer runs this module; the processor's threads are joined here.
    installed.Publish(nullptr);
}

juce::File ConvolverModule::GetResponseFile() const
{
    const std::lock_guard<std::mutex> guard(responseLock);
    return responseFile;
}

void ConvolverModule::SetResponseFile(const juce::File& file)
{
    const std::lock_guard<std::mutex> guard(responseLock);
    responseFile = file;
}

// Returns a copy, so that the caller can analyse the samples without holding responseLock.
juce::AudioBuffer<float> ConvolverModule::CopyResponse() const
{
    const std::lock_guard<std::mutex> guard(responseLock);
    return response;
}

int ConvolverModule::GetResponseRate() const
{
    const std::lock_guard<std::mutex> guard(responseLock);
    return responseRate;
}

// The caller shares ownership of the processor alone. The response it was prepared from belongs to
// the Installed object.
std::shared_ptr<ConvolverProcessor> ConvolverModule::GetProcessor() const
{
    const auto current = installed.Get();
    return current != nullptr ? current->processor : nullptr;
}

juce::String ConvolverModule::GetCabinetName() const
{
    // Read once, so that the value tested is also the value returned even if the audio step stores
    // another seed in between.
    const int64_t s = GetSeed();
    if (s != 0)
        return juce::String(s);
    const juce::File file = GetResponseFile();
    return file != juce::File() ? file.getFullPathName() : juce::String();
}

// Reads the file (cut to five seconds) as the response with seed 0; false when it does not open.
bool ConvolverModule::ReadFile(const juce::File& file)
{
    juce::AudioBuffer<float> read;
    int rate = 0;
    // The file is read into a local buffer before the lock is taken, so other users of the
    // response do not wait for the disk. On failure the path is still recorded, while response,
    // rate and seed keep their values.
    const bool ok = ReadImpulseResponse(file, read, rate, kMaxFileSeconds) == ImpulseResponseRead::read;
    const std::lock_guard<std::mutex> guard(responseLock);
    responseFile = file;
    if (ok)
    {
        response = std::move(read);
        responseRate = rate;
        responseSeed = 0;
    }
    return ok;
}

bool ConvolverModule::Save(ByteBuffer& writer, FileTree*)
{
    const int64_t s = GetSeed();
    const juce::File file = GetResponseFile();
    // Exactly one entry is written. With neither a seed nor a file this is "seed : 0", which Load
    // accepts as a valid seed.
    if (s != 0 || file == juce::File())
        writer.AppendKeyString("seed : ", std::to_string(s).c_str(), true);
    else
        writer.AppendKeyQuoted("file : ", file.getFullPathName().toStdString(), true);
    return true;
}

bool ConvolverModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    bool found = false;
    for (int k = 0; k < data.tree->GetNumChildren(); ++k)
    {
        const TreeTextNode& child = *data.tree->GetChild(k);
        // Only the first four characters of the name count, so whatever follows "seed" or "file"
        // in the key does not matter.
        if (child.name.compare(0, 4, "seed") == 0)
        {
            int64_t value = 0;
            if (ParseSeed(ValueText(child), value))
            {
                // Only the number is kept here. The constructor synthesizes the response from it
                // after Load returns.
                seed.store(value);
                found = true;
            }
        }
        else if (child.name.compare(0, 4, "file") == 0)
        {
            std::string path = ValueText(child);
            StripQuotesInPlace(path);
            const juce::File file = ResponseFileFromPath(path);
            if (file == juce::File())
                continue;
            // A cabinet whose file cannot be read now stays that file's cabinet, silent, so that
            // saving the patch again keeps the path.
            ReadFile(file);
            // Seed 0 marks a file cabinet; with any other value Save would write the seed and lose
            // the path.
            seed.store(0);
            found = true;
        }
    }
    return found;
}

// Returns an empty string on success, otherwise the message to show. The path is refused before
// anything is stored if it could not be written back between quotes or is not a ".wav" file.
std::string ConvolverModule::LoadResource(const std::string& path)
{
    if (auto refused = UnquotablePathMessage(path); !refused.empty())
        return refused;
    const juce::File file = ResponseFileFromPath(path);
    if (file == juce::File() || !file.hasFileExtension(".wav"))
        return "Wrong IR file format";
    SetResponseFile(file);
    // Reading into a local buffer leaves the playing response untouched when the file turns out to
    // be unusable.
    juce::AudioBuffer<float> read;
    int rate = 0;
    switch (ReadImpulseResponse(file, read, rate, kMaxFileSeconds))
    {
        case ImpulseResponseRead::notOpened: return "Could not read IR file format";
        case ImpulseResponseRead::refused: return "Wrong IR file format";
        case ImpulseResponseRead::read: break;
    }
    // Installing copies and resamples the whole response, so memory can run out here. The caller
    // then gets a message instead of the exception.
    try
    {
        InstallResponse(std::move(read), rate, 0);
    }
    catch (const std::bad_alloc&)
    {
        return "Wrong IR file format";
    }
    return {};
}

void ConvolverModule::InstallResponse(juce::AudioBuffer<float> next, int rate, int64_t nextSeed)
{
    // One replacement at a time, so that each processor goes with its own response and seed.
    const std::lock_guard<std::mutex> one(installLock);
    {
        // This lock must be released before InstallCopyOfResponse, which takes it again;
        // std::mutex is not recursive, so holding it would deadlock.
        const std::lock_guard<std::mutex> guard(responseLock);
        response = std::move(next);
        responseRate = rate;
        responseSeed = nextSeed;
    }
    InstallCopyOfResponse();
}

void ConvolverModule::InstallCopyOfResponse()
{
    // The response copy and the processor live in one heap object, because the processor keeps a
    // pointer to the response and that address must not change when the object is handed over.
    auto next = std::make_shared<Installed>();
    {
        const std::lock_guard<std::mutex> guard(responseLock);
        next->response = response;
        next->rate = responseRate;
        next->seed = responseSeed;
    }
    next->block = blockSize.load();
    // Before the first SetSampleRate, rate and block are 0. The processor then builds no
    // convolvers and gives silence until SetSampleRate replaces it.
    const int rate = sampleRate.load();
    next->processor = std::make_shared<ConvolverProcessor>(&next->response, next->rate);
    // Must come before prepareToPlay, which ignores its own rate argument and reads the rate set
    // here. The channel counts used while processing also come from this call.
    next->processor->setPlayConfigDetails(2, 2, rate, next->block);
    // Set before prepareToPlay, because each convolver built there copies this mode.
    next->processor->setNonRealtime(nonRealtime.load());
    next->processor->prepareToPlay(rate, next->block);
    // Serials start at 1 and takenSerial at 0, so the audio step also notices the very first
    // processor.
    next->serial = ++serials;
    // The old one goes once no audio step can see it (destroying a processor joins its threads).
    installed.Publish(std::move(next));
}

void ConvolverModule::SetNonRealtime(bool isOffline)
{
    // The stored flag serves processors built later; the current one is told directly.
    nonRealtime.store(isOffline);
    if (const auto current = installed.Get())
        current->processor->setNonRealtime(isOffline);
}

void ConvolverModule::SetSampleRate(bool, int rate, int block)
{
    // Both values are stored first, because InstallCopyOfResponse reads them from the members.
    sampleRate.store(rate);
    blockSize.store(block);
    {
        const auto current = installed.Get();
        // A repeated call with the same settings, say 48000 and 512 twice, keeps the running
        // processor. Rebuilding it would cut off the sound still ringing in its convolvers.
        if (current != nullptr && int(std::lround(current->processor->getSampleRate())) == rate
            && current->block == block)
            return;
    }
    const std::lock_guard<std::mutex> one(installLock);
    InstallCopyOfResponse();
}

const VoderirFrame* ConvolverModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    const auto current = installed.Read();
    if (!current)
        return frame;
    // The seed is taken over once per processor, and before the checks for stereo and empty
    // blocks, so a block without usable audio still updates it. The release store pairs with the
    // acquire load in GetSeed.
    if (current->serial != takenSerial)
    {
        takenSerial = current->serial;
        seed.store(current->seed, std::memory_order_release);
    }
    StereoBlock* stereo = audio.AsStereo();
    if (stereo == nullptr)
        return frame;
    const int n = std::clamp(int(stereo->count), 0, kMaxSignalSamples);
    if (n == 0)
        return frame;
    // The buffer only refers to the block's own samples, so the result is written in place without
    // a copy.
    float* channels[] = { stereo->left, stereo->right };
    juce::AudioBuffer<float> view(channels, 2, n);
    current->processor->processBlock(view, midi);
    return frame;
}

void ConvolverModule::PressRandom()
{
    juce::Random random;
    int64_t x = 0;
    // nextInt64 covers the whole signed range. Drawing again below 1 leaves out 0, which stands
    // for a file, and the negative seeds.
    while (x < 1)
        x = random.nextInt64();
    juce::AudioBuffer<float> next(1, cabinet::kFrame);
    SynthesizeImpulseResponse(x, next);
    InstallResponse(std::move(next), kGeneratedRate, x);
}

void ConvolverModule::PressSimilar(double seconds)
{
    FindSimilarCabinet(*this, juce::String(GetSeed()), seconds);
}

void ConvolverModule::PressSetAsReference()
{
    // Only the name changes here. The next DrawControls compares it with referenceText and redraws
    // the reference display.
    chosenReference = GetCabinetName();
}

int64_t FindSimilarCabinet(ConvolverModule& module, const juce::String& reference, double seconds)
{
    float spectrum[cabinet::kSpectrumBins];
    ReferenceSpectrum(reference, spectrum);
    juce::AudioBuffer<float> work(1, cabinet::kFrame);
    // The search leaves the response of the seed it returns in work, so the buffer can be moved on
    // without synthesizing it again. The call takes up to about the given time on the calling
    // thread.
    const int64_t found = SearchSimilarSeed(spectrum, seconds, work);
    module.InstallResponse(std::move(work), kGeneratedRate, found);
    return found;
}

// The spectrum must hold at least 128 values, because the bar loop reads entries 127 down to 0.
void ConvolverModule::DrawSpectrum(const char* caption, Texture* tex, const float* spectrum)
{
    if (tex == nullptr)
        return;
    tex->Clear();
    tex->DrawRectangle(Bounds { 0.01f, 0.01f, 0.98f, 0.98f }, 0.03f, 0.0f, 0.2f);
    // 128 bars of this height fill 0.94, from 0.03 to 0.97, which keeps them inside the background
    // rectangle.
    constexpr float kBar = 0.00734375f;
    for (int i = 127; i >= 0; --i)
        tex->DrawRectangle(Bounds { 0.02f, 0.03f + float(127 - i) * kBar, 0.96f, kBar }, 0.0f, 0.0f,
                           BarGrey(spectrum[i]));
    tex->DrawText(caption, Bounds { 0.0f, 0.05f, 1.0f, 0.2f }, Style().labelColor, 1, 1);
}

void ConvolverModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const Sprite s = MakeSprite(parent, Bounds { 0.05f, 0.0f, 0.9f, 1.0f });
    const Sprite band = MakeSprite(s, Bounds { 0.0f, 0.43f, 1.0f, 0.2f });
    // Draws the button and tells whether it was clicked. Click is asked only when the pointer is
    // over this button.
    const auto button = [&](Texture* tex, const Bounds& b) {
        const Sprite sprite = MakeSprite(band, b);
        DrawSprite(sprite, tex);
        return mouse.Over(sprite) && mouse.Click();
    };
    if (button(similarButton, Bounds { 0.0f, 0.5f, 0.5f, 0.5f }))
        PressSimilar();
    if (button(randomButton, Bounds { 0.0f, 0.0f, 0.5f, 0.5f }))
        PressRandom();
    if (button(referenceButton, Bounds { 0.5f, 0.5f, 0.5f, 0.5f }))
        PressSetAsReference();

    // The spectrum is computed only when the reference name changes, not on each frame.
    if (chosenReference != referenceText)
    {
        referenceText = chosenReference;
        CabinetSpectrum(CopyResponse(), referenceSpectrum);
        DrawSpectrum("REFERENCE CABINET", referenceDisplay, referenceSpectrum);
    }
    const int64_t s64 = GetSeed();
    // A new seed appears only after the audio step has taken over its processor, and by then
    // InstallResponse has already stored the matching response. The starting value of -1 makes the
    // first frame draw a cabinet with seed 0 too.
    if (s64 != drawnSeed)
    {
        drawnSeed = s64;
        CabinetSpectrum(CopyResponse(), currentSpectrum);
        DrawSpectrum("CURRENT CABINET", currentDisplay, currentSpectrum);
    }
    DrawSprite(MakeSprite(s, Bounds { 0.0f, 0.11f, 1.0f, 0.3f }), currentDisplay);
    DrawSprite(MakeSprite(s, Bounds { 0.0f, 0.66f, 1.0f, 0.3f }), referenceDisplay);
}

CabinetProcessor::CabinetProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data, const std::atomic<bool>* flag)
    : ModuleHostProcessor(hostApi, "Cabinet", hostId), offlineFlag(flag)
{
    BuildModule<ConvolverModule>(data);
}

CabinetProcessor::CabinetProcessor(ModuleAPI& hostApi, int hostId, const juce::File& file, const std::atomic<bool>* flag)
    : ModuleHostProcessor(hostApi, file.getFileName(), "Cabinet", hostId), offlineFlag(flag)
{
    BuildModule<ConvolverModule>(file);
}

CabinetProcessor::CabinetProcessor(ModuleAPI& hostApi, int hostId, int64_t seed, const std::atomic<bool>* flag)
    : ModuleHostProcessor(hostApi, "Cabinet", hostId), offlineFlag(flag)
{
    BuildModule<ConvolverModule>(seed);
}

const VoderirFrame* CabinetProcessor::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    // The flag is polled for each block, but the module is told only on a change. Since the two
    // values differ, flipping offline makes it equal to the flag just read. This comes before the
    // base call, so the mode is set before the block is processed.
    if (offlineFlag != nullptr && offlineFlag->load(std::memory_order_relaxed) != offline)
    {
        offline = !offline;
        Module().SetNonRealtime(offline);
    }
    return ModuleHostProcessor::ProcessAudio(audio, frame);
}
