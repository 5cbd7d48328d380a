#include "engine/ExternalAudioSystem.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirEngine.h"

#include <algorithm>

namespace
{
bool endsWithHex(const std::string& name)
{
    static const std::string suffix = " HEX";
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}

ExternalAudioSystem::ExternalAudioSystem(VoderirEngine& e, const std::string& name)
    : fileBuffer(2, 256), productName(name), engine(&e),
      midiOutput(std::make_unique<MidiOutputRouteManager>(juce::String::fromUTF8(name.c_str()))),
      hexaphonic(endsWithHex(name))
{
    controllers.reserve(kMaxControllerPairs);
}

MidiOutputDevice::Ptr ExternalAudioSystem::GetMidiOutputDevice() { return midiOutput->GetMidiOutputDevice(); }

juce::String ExternalAudioSystem::GetMidiOutputName() { return midiOutput->GetMidiOutputName(); }

bool ExternalAudioSystem::SetMidiOutputDevice(MidiOutputDevice::Ptr device)
{
    return midiOutput->SetMidiOutputDevice(std::move(device));
}

bool ExternalAudioSystem::SelectMidiOutput(const juce::String& name) { return midiOutput->SelectMidiOutput(name); }

ExternalAudioSystem::~ExternalAudioSystem() = default;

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

bool ExternalAudioSystem::SetInputFile(const std::string& path)
{
    if (path.empty())
    {
        AudioSystemFile::Ptr old;
        {
            const juce::SpinLock::ScopedLockType sl(inputFileLock);
            old = std::move(inputFile);
            inputFile = nullptr;
        }
        return old != nullptr;
    }
    AudioSystemFile::Ptr file = new AudioSystemFile(path, sampleRate);
    const bool opened = file->IsOpen();
    {
        const juce::SpinLock::ScopedLockType sl(inputFileLock);
        std::swap(inputFile, file);
    }
    return opened;
}

AudioSystemFile::Ptr ExternalAudioSystem::TakeInputFile() const
{
    const juce::SpinLock::ScopedLockType sl(inputFileLock);
    return inputFile;
}

int64_t ExternalAudioSystem::GetInputFilePosition() const
{
    auto file = TakeInputFile();
    return file != nullptr ? file->position : -1;
}

void ExternalAudioSystem::Process(const juce::AudioBuffer<float>& input, StereoBlock& output,
                                  juce::MidiBuffer& midi, juce::AudioPlayHead* hostPlayHead)
{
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
        if (status >= 0xB0 && status <= 0xBF && meta.numBytes >= 3)
        {
            if (controllers.size() < controllers.capacity())
                controllers.emplace_back(data[1], data[2]);
        }
        else if (status >= 0xC0 && status <= 0xCF && meta.numBytes >= 2)
            program = data[1];
    }

    SignalBuffer signal(n);
    if (auto file = TakeInputFile())
    {
        if (fileBuffer.getNumSamples() != n)
            fileBuffer.setSize(2, n, false, false, true);
        file->Read(fileBuffer, n);
        file->position += n;
        auto* mono = signal.AsMono();
        const float* l = fileBuffer.getReadPointer(0);
        const float* r = fileBuffer.getReadPointer(1);
        for (int i = 0; i < n; ++i)
            mono->samples[i] = (l[i] + r[i]) * 0.5f;
        const int regionPitch = file->RegionPitchAt(file->position);
        engine->ProcessFrame(signal, output, program, controllers, hostPlayHead, file->position,
                             file->GetTotalLength(), regionPitch);
    }
    else
    {
        if (hexaphonic && channels > 5)
        {
            auto* lanes = signal.AsLanes();
            for (int k = 0; k < std::min(channels, 8); ++k)
            {
                auto& block = lanes->blocks[k / 2];
                std::copy_n(input.getReadPointer(k), n, (k % 2 == 0) ? block.left : block.right);
            }
        }
        else if (channels == 2)
        {
            auto* mono = signal.AsMono();
            const float* l = input.getReadPointer(0);
            const float* r = input.getReadPointer(1);
            for (int i = 0; i < n; ++i)
                mono->samples[i] = l[i] + r[i];
        }
        else if (channels == 1)
        {
            auto* mono = signal.AsMono();
            std::copy_n(input.getReadPointer(0), n, mono->samples);
        }
        engine->ProcessFrame(signal, output, program, controllers, hostPlayHead, -1, -1, -1);
    }
    signal.Clear();
    midi.clear();
    controllers.clear();
}
