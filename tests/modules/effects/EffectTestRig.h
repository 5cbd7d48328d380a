#pragma once
// What the effect module tests share: a host API with slot records, the commit of a slot's edit
// table into its audio-side table, state text parsing and buffers filled in place.

#include "modules/framework/FakeModuleAPI.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "engine/SignalBuffer.h"
#include "engine/SlotInfo.h"
#include "modules/framework/LoadData.h"

#include <memory>
#include <string>

namespace effect_tests
{
// The test host with the player's slot records (named and coloured by the tests).
class SlotHost : public FakeModuleAPI
{
public:
    static constexpr int kRecords = 36;
    SlotInfo* GetSlotInfo(int index) override { return index >= 0 && index < kRecords ? &records[index] : nullptr; }

    // Copies a slot's edit row into its audio-side row, pointing cables at the audio-side sources.
    void Commit(int slot)
    {
        ModulationDesc* from = GetRenderModulations(slot);
        ModulationDesc* to = GetProcessModulations(slot);
        for (int i = 0; i < kParameters; ++i)
        {
            to[i] = from[i];
            if (to[i].IsCable())
                to[i].cableSource = GetProcessModulations(to[i].sourceHost) + to[i].sourceParameter;
        }
    }

    // A cable into the audio-side table from (srcHost, srcParameter) to (dstHost, dstParameter).
    void ProcessCable(int srcHost, int srcParameter, int dstHost, int dstParameter)
    {
        ModulationDesc cable(ModulationDesc::CABLE);
        cable.cableSource = GetProcessModulations(srcHost) + srcParameter;
        cable.sourceHost = srcHost;
        cable.sourceParameter = srcParameter;
        GetProcessModulations(dstHost)[dstParameter] = cable;
    }

    SlotInfo records[kRecords];
};

// A module's state block: the text parsed under a block of its own, as a patch holds it.
struct StateText
{
    explicit StateText(const std::string& body)
    {
        const std::string text = "Module : {\n" + body + "}\n";
        tree = TreeTextReader::ParseText(text.c_str(), text.size());
    }
    // folder: the patch's module folder the state's binary entries are read from.
    LoadData Data(FileTree* folder = nullptr) const { return LoadData { tree.get(), nullptr, folder }; }

    std::unique_ptr<TreeTextNode> tree;
};

// A saved state as the patch text holds it.
inline std::string Text(const ByteBuffer& writer)
{
    return writer.ToIndentedText();
}

// The text with the spaces at the ends of its lines removed.
inline std::string TrimmedLines(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\n')
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
        out += c;
    }
    return out;
}

// Lane k of every lane holds left(k) and right(k) of its lane index.
template <typename LeftFn, typename RightFn>
LaneBlock* FillLanes(SignalBuffer& b, int count, LeftFn left, RightFn right)
{
    LaneBlock* l = b.AsLanes();
    l->count = count;
    for (int lane = 0; lane < 4; ++lane)
    {
        l->blocks[lane].count = count;
        for (int k = 0; k < kMaxSignalSamples; ++k)
        {
            l->blocks[lane].left[k] = left(lane, k);
            l->blocks[lane].right[k] = right(lane, k);
        }
    }
    return l;
}
}
