#pragma once
// The test host for instruments: the fake module API with an engine rate to report (0 until the
// engine is prepared) and textures that record, so that a panel's faces can be read back.

#include "modules/framework/FakeModuleAPI.h"

#include "render/SecretTexture.h"

#include <memory>
#include <vector>

class SynthHostAPI : public FakeModuleAPI
{
public:
    void GetSampleRate(int& rate, int& blockSize) override
    {
        rate = engineRate;
        blockSize = 128;
    }
    Texture* CreateTexture(int kind) override
    {
        textures.push_back(std::make_unique<SecretTexture>());
        textures.back()->kind = kind;
        return textures.back().get();
    }

    int engineRate = 0;
    // In the order asked for: a module's header and body come first.
    std::vector<std::unique_ptr<SecretTexture>> textures;
};
