#pragma once
// What the lit sprite program and the bitmap program share: one vertex stage, the quad vertex
// arrays and their two 480,000-byte buffers, the upload and the draw routine. They differ in their
// fragment stage (and the lit program also owns the atlas's page textures). OpenGL thread only.

#include "render/GLShaders.h"
#include "render/QuadVertexArrays.h"

#include <juce_opengl/juce_opengl.h>

#include <string>

class TexturedQuadProgram
{
public:
    TexturedQuadProgram() = default;
    TexturedQuadProgram (const TexturedQuadProgram&) = delete;
    TexturedQuadProgram& operator= (const TexturedQuadProgram&) = delete;

    VertexRange AddBatch (const SpriteBatch& batch, const Sprite* first) { return vertices.AddBatch (batch, first, *refresh); }
    void Clear() { vertices.Clear(); }
    // One draw call from the page texture of the call's layer. Draws nothing when the program
    // could not be built.
    void Draw (const SpriteDrawCall& call, int width, int height, float pixelSize, GLuint pageTexture);

    bool IsBuilt() const { return vertexArray != 0; }

    QuadVertexArrays vertices;
    ShaderTextEdit editShaderTexts;

protected:
    // Links the common vertex stage with the fragment stage; on success makes the vertex array
    // and both buffers. Answers the error text, empty on success.
    std::string Build (const char* fragmentIdentifier, GLenum positionUsage);
    void ReleaseGL();
    // Sends this frame's positions and, when the refresh flag is set, all texture coordinates.
    void SendVertices();
    // The program with premultiplied blending, sampler `samplerName` on unit 0 and the vertex array.
    void BeginDrawing (const char* samplerName);

    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint positionBuffer = 0;
    GLuint texCoordBuffer = 0;
    bool ownRefresh = false;
    bool* refresh = &ownRefresh;  // the lit program points it at the atlas's flag

private:
    struct Uniforms
    {
        GLint pixelSize = -1, invWidth = -1, invHeight = -1, meter = -1, ambientColor = -1;
        GLint lightIntensity = -1, lightDistance = -1, lightX = -1, lightY = -1;
    } uniforms;
};

// Compiles a stage of the textured quad programs; on failure the error text becomes
// "Error in compilation of shader: " and the log.
GLuint CompileSpriteShader (const std::string& text, GLenum stage, std::string& error);
// Both stages, then the program; on failure the error text says what failed and 0 is answered.
GLuint LinkSpriteProgram (const std::string& vertex, const std::string& fragment, std::string& error);
