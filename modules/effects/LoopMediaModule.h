#pragma once
// "Backing Loop": plays one loop file in time with the transport and shows the tempos at which
// the loop lasts a whole number of beats. Its state keeps the switch and the file.

#include "modules/effects/MediaModule.h"

#include <string>

class LoopMediaModule : public MediaModule
{
public:
    // From a "LOOP" plug-in description: the file it names.
    LoopMediaModule(ModuleAPI& api, VoderirEngine* engine, const juce::File& file);
    // From a patch's state.
    LoopMediaModule(ModuleAPI& api, VoderirEngine* engine, const LoadData& data);
    ~LoopMediaModule() override;

    void PaintBackground(const std::string& title) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    void SetFolder(const std::string&) override {}

    // "BPM: " and each tempo of the current player after a space.
    std::string TempoCaption() const;
};
