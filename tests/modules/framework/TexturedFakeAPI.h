#pragma once
// A host API whose textures record, so that a module's panel painting can be read back.

#include "FakeModuleAPI.h"

#include "render/SecretTexture.h"

#include <memory>
#include <vector>

class TexturedFakeAPI : public FakeModuleAPI
{
public:
    Texture* CreateTexture(int kind) override
    {
        textures.push_back(std::make_unique<SecretTexture>());
        textures.back()->kind = kind;
        return textures.back().get();
    }
    std::vector<std::unique_ptr<SecretTexture>> textures;
};
