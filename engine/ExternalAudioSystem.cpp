/*
 * Runs the engine on one frame at a time, fed by the host's input or by an installed recording.
 * Process collects controller and program changes, fills a SignalBuffer and hands both to the
 * engine. The audio thread reaches a recording only through the raw pointer activeFile, while
 * other threads hold the owning references under filesLock. Two counters, of frames started and
 * frames finished, tell those threads when a replaced recording can be freed. Prepare has to set a
 * rate before Process yields anything but silence.
 */
#include "engine/ExternalAudioSystem.h"
#include "engine/AudioNoticeCodes.h"
#include "engine/HexaphonicName.h"
#include "engine/PluginManager.h"
#include "engine/VoderirPlayer.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirEngine.h"

#include <algorithm>

ExternalAudioSystem::ExternalAudioSystem(VoderirEngine& e, const std::string& name)
    : productName(name), engine(&e),
      midiOutput(std::make_unique<MidiOutputRouteManager>(juce::String::fromUTF8(name.c_str()))),
      hexaphonic(IsHexaphonicName(name))
{
    controllers.reserve(kMaxControllerPairs);
}

// Looked up on each frame that needs it, so a changed tracker takes effect without a new Prepare.
// An absent player counts as no.
bool ExternalAudioSystem::TrackerTakesStringLanes() const noexcept
{
    const VoderirPlayer* player = engine->GetPlayer(0);
    return player != nullptr && player->GetPluginManager(VoderirPlayer::kTrackerSlot)->TakesStringLanes();
}

MidiOutputDevice::Ptr ExternalAudioSystem::GetMidiOutputDevice() { return midiOutput->GetMidiOutputDevice(); }

juce::String ExternalAudioSystem::GetMidiOutputName() { return midiOutput->GetMidiOutputName(); }

bool ExternalAudioSystem::SetMidiOutputDevice(MidiOutputDevice::Ptr device)
{
    return midiOutput->SetMidiOutputDevice(std::move(device));
}

bool ExternalAudioSystem::SelectMidiOutput(const juce::String& name) { return midiOutput->SelectMidiOutput(name); }

// The retired files go without a look at the frame counts, so Process must have ended before
// destruction begins.
ExternalAudioSystem::~ExternalAudioSystem()
{
    {
        const juce::ScopedLock sl(filesLock);
        RetireOwnedFile();
    }
    decoder.stopThread(2000);
    retiredFiles.clear(); // no frame runs any more
}

// A sampleRate above 0 marks the engine as prepared. A repeated call therefore releases it first,
// and a rate of 0 only releases.
void ExternalAudioSystem::Prepare(int rate, int blockSize)
{
    if (sampleRate > 0)
    {
        engine->Release();
        sampleRate = 0;
    }
    sampleRate = rate;
    if (rate > 0)
        engine->Prepare(rate, blockSize);
}

void ExternalAudioSystem::Release()
{
    if (sampleRate > 0)
        engine->Release();
    sampleRate = 0;
}

void ExternalAudioSystem::RetireOwnedFile()
{
    // Must come before framesStarted is read below. Process counts a frame before it loads
    // activeFile, so a frame that got the old pointer is already in that count; with the order
    // reversed, one could be missed and its file freed while in use.
    activeFile.store(nullptr);
    if (ownedFile == nullptr)
        return;
    decoder.removeTimeSliceClient(ownedFile.get()); // waits for a slice in progress
    // A frame that started before the store may still read the file; later frames cannot.
    retiredFiles.push_back({ std::move(ownedFile), framesStarted.load() });
    ownedFile = nullptr;
}

size_t ExternalAudioSystem::ReleaseRetiredInputFiles()
{
    std::vector<RetiredFile> freed; // destroyed after the lock is let go: closing a file is slow
    const juce::ScopedLock sl(filesLock);
    // StopInputFile only clears the pointer, as it may run on the audio thread; the owning
    // reference is retired here.
    if (ownedFile != nullptr && activeFile.load() == nullptr)
        RetireOwnedFile(); // stopped by the transport
    // A file retired at count 10 waits while 9 frames have finished and goes at 10. This relies on
    // frames running one after another.
    const uint64_t finished = framesFinished.load();
    for (auto& r : retiredFiles)
        if (r.lastFrameThatMaySeeIt <= finished)
            freed.push_back(std::move(r));
    // Moving an entry to freed left its file null, which marks it for removal.
    retiredFiles.erase(std::remove_if(retiredFiles.begin(), retiredFiles.end(),
                                      [](const RetiredFile& r) { return r.file == nullptr; }),
                       retiredFiles.end());
    return retiredFiles.size();
}

bool ExternalAudioSystem::SetInputFile(const std::string& path)
{
    bool result = false;
    {
        const juce::ScopedLock sl(filesLock);
        const bool hadFile = ownedFile != nullptr;
        RetireOwnedFile();
        if (path.empty())
            result = hadFile;
        else
        {
            AudioSystemFile::Ptr file = new AudioSystemFile(path, sampleRate);
            result = file->IsOpen();
            if (result)
            {
                // Runs before the decoder knows the file, as the ring allows one writer, and
                // before activeFile is set, so the first frame finds samples.
                file->FillAhead();
                decoder.addTimeSliceClient(file.get());
                if (!decoder.isThreadRunning())
                    decoder.startThread();
            }
            // A file that did not open is installed too: it plays as silence in place of the live
            // input, and the call returns false.
            ownedFile = file;
            activeFilePosition.store(0);
            // Set last, when the owner is in place and the ring is filled.
            activeFile.store(file.get());
        }
    }
    // Called outside the lock above; inside it, freed files would be closed with filesLock still
    // held.
    ReleaseRetiredInputFiles();
    return result;
}

int64_t ExternalAudioSystem::GetInputFilePosition() const
{
    return activeFile.load() != nullptr ? activeFilePosition.load() : -1;
}

// The stack arrays hold kMaxSignalSamples, so n must not exceed that; Process checks it.
void ExternalAudioSystem::PlayFileFrame(AudioSystemFile& file, StereoBlock& output, int n, int program,
                                        juce::AudioPlayHead* hostPlayHead)
{
    float left[kMaxSignalSamples], right[kMaxSignalSamples];
    file.ReadDecoded(left, right, n);
    // Posts the running total only when it has changed; otherwise a single underrun would raise a
    // notice on every later frame.
    if (const int underruns = file.GetUnderruns(); underruns != reportedUnderruns)
    {
        reportedUnderruns = underruns;
        RaiseAudioNotice(engine->GetNoticeQueue(), AudioNoticeCode::inputFileUnderrun, underruns);
    }
    SignalBuffer signal(n);
    auto* mono = signal.AsMono();
    // Halving keeps two equal full-scale channels at full scale: 1.0 and 1.0 give 1.0.
    for (int i = 0; i < n; ++i)
        mono->samples[i] = (left[i] + right[i]) * 0.5f;
    // Advanced before the engine call, so the engine gets the position at the frame's end: 128 for
    // a first frame of 128 samples.
    file.position += n;
    activeFilePosition.store(file.position);
    const int regionPitch = file.RegionPitchAt(file.position);
    engine->ProcessFrame(signal, output, program, controllers, hostPlayHead, file.position,
                         file.GetTotalLength(), regionPitch);
    signal.Clear();
}

void ExternalAudioSystem::Process(const juce::AudioBuffer<float>& input, StereoBlock& output,
                                  juce::MidiBuffer& midi, juce::AudioPlayHead* hostPlayHead)
{
    // Cleared first, so the early return below leaves silence.
    std::fill(std::begin(output.left), std::end(output.left), 0.0f);
    std::fill(std::begin(output.right), std::end(output.right), 0.0f);
    const int n = input.getNumSamples();
    const int channels = input.getNumChannels();
    if (sampleRate <= 999 || n > kMaxSignalSamples || channels < 1)
        return;

    controllers.clear();
    int program = -1;
    for (const auto meta : midi)
    {
        const auto* data = meta.data;
        if (meta.numBytes < 1)
            continue;
        const int status = data[0];
        // The low four bits are the MIDI channel, so changes on all 16 channels count. Of several
        // program changes, the last wins; -1 means none came.
        if (status >= 0xB0 && status <= 0xBF && meta.numBytes >= 3)
        {
            // Pairs beyond the reserved capacity are dropped, since growth would allocate on the
            // audio thread.
            if (controllers.size() < controllers.capacity())
                controllers.emplace_back(data[1], data[2]);
        }
        else if (status >= 0xC0 && status <= 0xCF && meta.numBytes >= 2)
            program = data[1];
    }

    framesStarted.fetch_add(1);
    // Its destructor counts the frame as finished on leaving Process, after the last use of the
    // file.
    struct FinishedCount
    {
        std::atomic<uint64_t>& count;
        ~FinishedCount() { count.fetch_add(1); }
    } finishedCount { framesFinished };

    SignalBuffer signal(n);
    if (AudioSystemFile* file = activeFile.load())
    {
        PlayFileFrame(*file, output, n, program, hostPlayHead);
    }
    else
    {
        if (channels > 5 && (hexaphonic || TrackerTakesStringLanes()))
        {
            auto* lanes = signal.AsLanes();
            for (int k = 0; k < std::min(channels, 8); ++k)
            {
                // Channels fill the blocks in pairs: 0 and 1 go left and right in block 0, 5 goes
                // right in block 2. Channels past the eighth are ignored.
                auto& block = lanes->blocks[k / 2];
                std::copy_n(input.getReadPointer(k), n, (k % 2 == 0) ? block.left : block.right);
            }
        }
        else if (channels == 2)
        {
            auto* mono = signal.AsMono();
            const float* l = input.getReadPointer(0);
            const float* r = input.getReadPointer(1);
            // Summed without halving, so a source on one side keeps its level: 0.5 and 0 give 0.5.
            for (int i = 0; i < n; ++i)
                mono->samples[i] = l[i] + r[i];
        }
        else if (channels == 1)
        {
            auto* mono = signal.AsMono();
            std::copy_n(input.getReadPointer(0), n, mono->samples);
        }
        // The three -1 values stand where a recording passes its position, length and region
        // pitch.
        engine->ProcessFrame(signal, output, program, controllers, hostPlayHead, -1, -1, -1);
    }
    signal.Clear();
    midi.clear();
    controllers.clear();
}
