#pragma once
// The test host for instruments: the fake module API with an engine rate to report (0 until the
// engine is prepared) and a record of the label texts the panel asks for.

#include "modules/framework/FakeModuleAPI.h"

#include <string>
#include <vector>

class SynthHostAPI : public FakeModuleAPI
{
public:
    void GetSampleRate(int& rate, int& blockSize) override
    {
        rate = engineRate;
        blockSize = 128;
    }
    Texture* CreateLabel(const char* text, const Canvas2::Style*) override
    {
        labels.emplace_back(text);
        return reinterpret_cast<Texture*>(&labels); // never drawn through
    }

    int engineRate = 0;
    std::vector<std::string> labels;
};
