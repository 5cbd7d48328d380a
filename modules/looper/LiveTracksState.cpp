// The looper's stored state: a few key lines in the patch text and the loop itself as a binary
// resource in the patch's module folder. Patches are shared, so the reader trusts no count.
#include "modules/looper/LiveTracksModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/SharedFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace LiveTracks
{
namespace
{
constexpr int kResourceVersion = 1;
constexpr int kIdsPerSlot = 282219;
constexpr int kMaxStoredLength = 1 << 22;

struct ControlKey
{
    int control;
    const char* key;
};
constexpr ControlKey kStoredControls[] = { { 0, "playback" }, { 1, "record" }, { 10, "inputA" }, { 11, "inputB" } };

// Two decimals in 16 bits: 60.25 becomes 6025. Results are held within 0 to 655.35, and a value
// that is not finite becomes 0.
int Hundredths(double v)
{
    const double x = std::floor(v * 100.0 + 0.5);
    return std::isfinite(x) ? int(std::clamp(x, 0.0, 65535.0)) : 0;
}

// Whole decibels moved up by 100, so gain 1 is stored as 100 and 0.5 as 94. The floor of -100 dB
// lands on 0, which ReadPhraseResource takes as silence.
int HarmonicDb(float amplitude)
{
    const double x = std::floor(double(GainToDB(std::isfinite(amplitude) ? amplitude : 0.0f, -100.0f)) + 100.0 + 0.5);
    return std::isfinite(x) ? int(std::clamp(x, 0.0, 65535.0)) : 0;
}

// Writes the length, then one byte per value, with 1.0 as 255. A loop can be longer than the
// curve; the entries past it go out as 0, so the bytes still match the length.
void AppendCurve(ByteBuffer& out, const float* curve, int length)
{
    out.AppendInt32(length);
    for (int i = 0; i < length; ++i)
    {
        const float v = i < LiveTracksModule::kCurveLength ? shared_float::Load(curve + i) : 0.0f;
        const double x = std::isfinite(v) ? std::floor(double(v) * 255.0 + 0.5) : 0.0;
        out.AppendByte(uint8_t(int64_t(std::clamp(x, -1.0e9, 1.0e9)) & 0xff));
    }
}

// Reads little-endian and big-endian values without ever passing the end.
struct ResourceReader
{
    const uint8_t* data;
    int64_t size;
    int64_t at = 0;

    int64_t Left() const { return size - at; }
    // Builds the number from the highest byte down, since the lowest is stored first. With too
    // little data neither v nor the position changes.
    bool Int32(int32_t& v)
    {
        if (Left() < 4)
            return false;
        uint32_t u = 0;
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | data[at + i];
        at += 4;
        std::memcpy(&v, &u, 4);
        return true;
    }
    int UInt16BE() // callers check the room first
    {
        const int v = (data[at] << 8) | data[at + 1];
        at += 2;
        return v;
    }
};

std::string ValueText(const TreeTextNode& node)
{
    return node.GetNumChildren() > 0 ? node.GetChild(0)->GetText(false) : std::string {};
}

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The name comes from the patch text and has to be a plain file name, as a separator or two dots
// could point outside the module's folder.
bool IsSafeResourceName(const std::string& name)
{
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos
           && name.find("..") == std::string::npos;
}
} // namespace

bool LiveTracksModule::Save(ByteBuffer& writer, FileTree* folder)
{
    if (folder == nullptr)
        return false;
    // Read once, because the audio thread may change it meanwhile, and the key line and both
    // curves must agree.
    const int length = LoopLength();
    writer.AppendKeyInt("length : ", length, true);
    writer.AppendKeyInt("samplerate : ", RecordedRate(), true);
    writer.AppendKeyFloat("bpm : ", RecordedBpm(), true);
    writer.AppendKeyInt("buffersize : ", 128, true);
    for (const auto& c : kStoredControls)
        if (modulations != nullptr && modulations[c.control].kind == ModulationDesc::CABLE)
            WriteParameter(writer, c.key, c.control);

    // A new take rewrites the phrase slots while this runs: only slots read whole are kept (their
    // steps stay where they are, the arena is never rewound).
    struct Kept
    {
        int32_t start, count;
        const float *pitch, *level;
        const HarmonicStep* harmonics;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(PhraseCount()));
    for (int m = 0, count = PhraseCount(); m < count; ++m)
    {
        const Phrase& slot = PhraseAt(m);
        // An odd value, or a change by the second read, means the slot was being written. The
        // steps themselves are read later through the copied pointers.
        const uint32_t before = slot.sequence.load(std::memory_order_acquire);
        const Kept copy { slot.start, slot.count, slot.pitch, slot.level, slot.harmonics };
        const bool whole = (before & 1u) == 0 && slot.sequence.load(std::memory_order_acquire) == before;
        if (whole && copy.count >= 0
            && (copy.count == 0 || (copy.pitch != nullptr && copy.level != nullptr && copy.harmonics != nullptr)))
            kept.push_back(copy);
    }
    // Version and phrase count, then per phrase its start, step count, pitches, levels and
    // harmonics, one harmonic across the steps at a time. The count is that of kept, so it matches
    // the records that follow.
    ByteBuffer resource;
    resource.AppendInt32(kResourceVersion);
    resource.AppendInt32(int(kept.size()));
    for (const Kept& p : kept)
    {
        resource.AppendInt32(p.start);
        resource.AppendInt32(p.count);
        for (int i = 0; i < p.count; ++i)
            resource.AppendUInt16BE(Hundredths(p.pitch[i]));
        for (int i = 0; i < p.count; ++i)
            resource.AppendUInt16BE(Hundredths(p.level[i]));
        for (int h = 0; h < VoderirFrame::numHarmonics; ++h)
            for (int i = 0; i < p.count; ++i)
                resource.AppendUInt16BE(HarmonicDb(p.harmonics[i].amplitude[h]));
    }
    AppendCurve(resource, LevelCurveA(), length);
    AppendCurve(resource, LevelCurveB(), length);

    // An empty loop leaves no resource. The host number in the name tells loopers apart, and the
    // notes line is added after the write succeeded, so it does not name a file that could not be
    // written.
    if (length > 0)
    {
        const std::string name = "looper " + std::to_string(int32_t(api.GetHost())) + ".bin";
        if (folder->WriteFile(name, resource))
            writer.AppendKeyString("notes : ", ("\"" + name + "\"").c_str(), true);
    }
    return true;
}

// Gives false for a missing tree or a resource that ReadPhraseResource refuses. Bad numbers are
// replaced instead: a length outside 0 to 4194304 becomes 0, and a tempo that is not positive and
// finite becomes 10.
bool LiveTracksModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const TreeTextNode& tree = *data.tree;
    const int length = tree.GetInt("length", 0);
    SetLoopLength(length >= 0 && length <= kMaxStoredLength ? length : 0);
    recordedRate.store(tree.GetInt("samplerate", 0));
    double bpm = tree.GetDouble("bpm", 0.0);
    tree.GetInt("buffersize", 256);
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        bpm = 10.0;
    recordedBpm.store(bpm);

    for (int c = 0; c < tree.GetNumChildren(); ++c)
    {
        const TreeTextNode* child = tree.GetChild(c);
        if (child == nullptr)
            continue;
        if (child->name == "notes")
        {
            std::string name = ValueText(*child);
            if (!StripQuotesInPlace(name))
                continue;
            if (EndsWith(name, ".bin"))
            {
                // A name with a path in it, or a patch without a folder, is passed over and
                // loading goes on.
                if (data.folder != nullptr && IsSafeResourceName(name) && !LoadPhraseResource(*data.folder, name))
                    return false;
            }
            else if (EndsWith(name, ".wav") || EndsWith(name, ".aif") || EndsWith(name, ".caf") || EndsWith(name, ".mp3"))
                LoadAudioFile(name);
            continue;
        }
        for (const auto& k : kStoredControls)
            if (child->name == k.key)
                ReadParameter(*child, k.control, ModulationDesc(ModulationDesc::ZERO));
    }
    return true;
}

// A missing resource is reported to the user but counts as success, so the patch still loads,
// without its phrases.
bool LiveTracksModule::LoadPhraseResource(FileTree& folder, const std::string& name)
{
    ByteBuffer buffer;
    // The archive folder answers a missing entry with no bytes and no error: that is no loop either.
    if (!folder.ReadFile(name, buffer).empty() || buffer.GetLength() == 0)
    {
        api.ShowMessage("Cannot load file: " + name);
        return true;
    }
    return ReadPhraseResource(buffer.GetData(), buffer.GetLength());
}

bool LiveTracksModule::ReadPhraseResource(const uint8_t* bytes, int size)
{
    ResourceReader in { bytes, bytes != nullptr && size > 0 ? size : 0 };
    int32_t version = 0;
    if (!in.Int32(version) || version != kResourceVersion)
        return false;
    int32_t phraseTotal = 0;
    if (!in.Int32(phraseTotal) || phraseTotal < 0)
        return true;
    // Ids are spread by host: host 2 starts at 2 * 282219 = 564438, so two loopers' phrases differ
    // while m stays below 282219.
    const int64_t firstId = int64_t(int32_t(api.GetHost())) * kIdsPerSlot;
    for (int64_t m = 0; m < phraseTotal; ++m)
    {
        int32_t start = 0, steps = 0;
        if (!in.Int32(start) || !in.Int32(steps) || steps < 0)
            break;
        // A step takes 26 bytes: 2 for pitch, 2 for level and 2 for each of 11 harmonics. Checking
        // the whole record here lets UInt16BE read without a test of its own.
        const int64_t recordBytes = 26 * int64_t(steps);
        if (in.Left() < recordBytes)
            break;
        float* pitch = nullptr;
        float* level = nullptr;
        HarmonicStep* harmonics = nullptr;
        // The 64-bit test comes before the allocations: a count that fits the arena is below
        // 10000000 / 56, about 178571, so the int size product below cannot overflow.
        if (int64_t(kBytesPerStep) * steps < arena.Free())
        {
            pitch = arena.AllocateFloats(steps);
            level = arena.AllocateFloats(steps);
            harmonics = reinterpret_cast<HarmonicStep*>(arena.Allocate(int(sizeof(HarmonicStep)) * steps));
        }
        // Steps over a record that is empty or finds no room, so the next one is read from its
        // proper place.
        if (steps == 0 || pitch == nullptr || level == nullptr || harmonics == nullptr)
        {
            in.at += recordBytes;
            continue;
        }
        for (int i = 0; i < steps; ++i)
            pitch[i] = float(in.UInt16BE()) / 100.0f;
        for (int i = 0; i < steps; ++i)
            level[i] = float(in.UInt16BE()) / 100.0f;
        for (int h = 0; h < VoderirFrame::numHarmonics; ++h)
            for (int i = 0; i < steps; ++i)
            {
                const int v = in.UInt16BE();
                harmonics[i].unused = 0;
                // A stored 0 is full silence, not -100 dB; 100 is 0 dB, a gain of 1.
                harmonics[i].amplitude[h] = v == 0 ? 0.0f : DBToGain(float(v - 100), -100.0f);
            }
        PublishPhrase(int32_t(firstId + m), start, steps, pitch, level, harmonics);
    }
    float* curves[2] = { LevelCurveA(), LevelCurveB() };
    for (float* curve : curves)
    {
        int32_t n = 0;
        if (!in.Int32(n) || n < 1)
            break;
        // A short resource gives the part of the curve it holds. Values past kCurveLength are not
        // stored, yet the position moves over them, so the second curve is read from its own
        // start.
        const int64_t available = std::min<int64_t>(n, in.Left());
        for (int64_t i = 0; i < available; ++i)
            if (i < kCurveLength)
                shared_float::Store(curve + i, float(in.data[in.at + i]) / 255.0f);
        in.at += available;
    }
    return true;
}
} // namespace LiveTracks
