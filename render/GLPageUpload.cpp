/*
 * Copies rasterised pixel blocks into the texture chosen by the last BindPage, so nothing else may
 * bind a 2D texture between that call and the uploads after it.
 */
#include "render/GLPageUpload.h"

#include <juce_opengl/juce_opengl.h>

using namespace juce::gl;

void GLPageUpload::BindPage (uint32_t textureName)
{
    bound = textureName;
    glBindTexture (GL_TEXTURE_2D, textureName);
}

void GLPageUpload::Upload (int x, int y, int width, int height, const uint8_t* rgba)
{
    if (bound == 0 || rgba == nullptr || width <= 0 || height <= 0)
        return;
    // The rows come tightly packed, whatever their width.
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    // 0 makes the row length follow the width given below.
    glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D (GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
