/*
 * Manages the two atlas page textures around the shared quad program. Create must come first; it
 * makes the texture names without storage, which Begin supplies whenever the atlas asks for a
 * rebuild. Release deletes the textures and then the program's own objects.
 */
#include "render/SpriteProgram.h"

using namespace juce::gl;

std::string SpriteProgram::Create (const Canvas2::Style& style)
{
    const std::string error = Build (style.flat ? "FlatLitFragment_glsl" : "BumpLitFragment_glsl", GL_DYNAMIC_DRAW);
    if (! error.empty())
        return error;
    for (GLuint& t : atlas.pageTexture)
    {
        glGenTextures (1, &t);
        glBindTexture (GL_TEXTURE_2D, t);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        // The default minifying filter needs mipmaps; with level 0 alone the texture would be
        // incomplete.
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture (GL_TEXTURE_2D, 0);
    return {};
}

void SpriteProgram::Release()
{
    for (GLuint& t : atlas.pageTexture)
    {
        if (t != 0)
            glDeleteTextures (1, &t);
        // Zero marks the name as gone, so a second Release does not delete it again.
        t = 0;
    }
    ReleaseGL();
}

void SpriteProgram::GivePageStorage()
{
    if (! IsBuilt() || ! atlas.rebuildAll)
        return;
    for (GLuint t : atlas.pageTexture)
    {
        glBindTexture (GL_TEXTURE_2D, t);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, AtlasPage::size, AtlasPage::size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    atlas.rebuildAll = false;
}

void SpriteProgram::Begin()
{
    BeginDrawing ("tex");
    if (! IsBuilt())
        return;
    glBindTexture (GL_TEXTURE_2D, atlas.pageTexture[0]);
    GivePageStorage();
    // GivePageStorage leaves the second page bound after a rebuild, so the first is bound again.
    glBindTexture (GL_TEXTURE_2D, atlas.pageTexture[0]);
}
