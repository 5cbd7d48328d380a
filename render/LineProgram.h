#pragma once
// The antialiased line program: every segment between consecutive points becomes a quad widened
// by the line's size and shaded with the coverage of a Gaussian-blurred segment. Kind 3 draws
// every other segment; a positive thickness adds light, a negative one paints over. OpenGL thread only.

#include "render/GLShaders.h"
#include "render/LinePoints.h"

#include <juce_opengl/juce_opengl.h>

#include <string>

class LineProgram
{
public:
    LineProgram() = default;
    LineProgram (const LineProgram&) = delete;
    LineProgram& operator= (const LineProgram&) = delete;

    // Answers the error text, empty on success; on failure no buffers are made.
    std::string Create();
    void Release();
    void Clear() { points.Clear(); }
    VertexRange AddBatch (const SpriteBatch& batch, const Sprite* first, int width, int height)
    {
        return points.AddBatch (batch, first, width, height);
    }
    void Upload();
    // Draws the n - 1 segments of the call's n points; nothing when there are none.
    void Draw (const SpriteDrawCall& call, int width, int height);

    bool IsBuilt() const { return vertexArray != 0; }

    LinePoints points;
    ShaderTextEdit editShaderTexts;

private:
    GLuint vertexArray = 0;
    GLuint program = 0;
    GLuint indexAttributeBuffer = 0;
    GLuint elementBuffer = 0;
    GLuint pointBuffer = 0;
    GLint sizeUniform = -1, pieceWiseUniform = -1, colourUniform = -1;
};

// Compiles a stage of the line program; on failure appends "\nError in compilation of shader:\n"
// and the log to the error text.
GLuint CompileLineShader (const std::string& text, GLenum stage, std::string& error);

// The six element indices of each segment k: 4k, 4k + 2, 4k + 1, 4k + 1, 4k + 2, 4k + 3.
void FillSegmentElements (uint16_t* elements, int segments);
// The element count of a draw of that many vertices (four per point): six per segment.
int64_t LineElementCount (int64_t vertexCount);
