/*
 * Builds the line shader program with its fixed index buffers, then sends and draws each frame's
 * points. Create must succeed first; after that a frame clears the points, adds its batches, calls
 * Upload once and then Draw for each call. Upload and Draw do nothing while the program is not
 * built. The start and end of a segment are read from the same point buffer, one point apart.
 */
#include "render/LineProgram.h"

#include <cmath>
#include <vector>

using namespace juce::gl;

// Appends to the error text, so Create can report failures of both stages together.
GLuint CompileLineShader (const std::string& text, GLenum stage, std::string& error)
{
    std::string log;
    const GLuint shader = CompileShaderStage (text, stage, log);
    if (shader == 0)
        error += "\nError in compilation of shader:\n" + log;
    return shader;
}

void FillSegmentElements (uint16_t* e, int segments)
{
    for (int k = 0; k < segments; ++k)
    {
        // Segment 1 gives 4, 6, 5 and 5, 6, 7, two triangles sharing an edge. The highest index
        // for 4096 segments is 16383, which fits 16 bits.
        const uint16_t v = uint16_t (4 * k);
        const uint16_t six[6] = { v, uint16_t (v + 2), uint16_t (v + 1), uint16_t (v + 1), uint16_t (v + 2),
                                  uint16_t (v + 3) };
        std::copy (six, six + 6, e + 6 * k);
    }
}

// Three points are 12 vertices and give 12 elements, two segments. One point gives 0 and none
// gives -6, which Draw rejects.
int64_t LineElementCount (int64_t vertexCount) { return vertexCount * 3 / 2 - 6; }

std::string LineProgram::Create()
{
    std::string vertex = ShaderText ("LineVertex_glsl"), fragment = ShaderText ("LineFragment_glsl");
    if (editShaderTexts)
        editShaderTexts (vertex, fragment);
    std::string error;
    const GLuint vs = CompileLineShader (vertex, GL_VERTEX_SHADER, error);
    const GLuint fs = CompileLineShader (fragment, GL_FRAGMENT_SHADER, error);
    if (vs == 0 || fs == 0)
    {
        // Linking a missing stage would only add the linker's complaint about it.
        for (GLuint s : { vs, fs })
            if (s != 0)
                glDeleteShader (s);
        return error;
    }
    program = glCreateProgram();
    glAttachShader (program, vs);
    glAttachShader (program, fs);
    glLinkProgram (program);
    GLint ok = GL_FALSE;
    glGetProgramiv (program, GL_LINK_STATUS, &ok);
    // An attached shader is only marked for deletion here and goes away with the program.
    glDeleteShader (vs);
    glDeleteShader (fs);
    if (ok != GL_TRUE)
    {
        error += "\nError in linking of shaders:\n" + ProgramInfoLog (program);
        glDeleteProgram (program);
        program = 0;
        return error;
    }

    // A uniform the linked program does not use has location -1, so Draw tests each one before
    // setting it.
    sizeUniform = glGetUniformLocation (program, "uSize");
    pieceWiseUniform = glGetUniformLocation (program, "pieceWise");
    colourUniform = glGetUniformLocation (program, "uColor");

    std::vector<uint16_t> indices (size_t (LinePoints::segmentLimit) * LinePoints::verticesPerPoint);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t (i);
    std::vector<uint16_t> elements (size_t (LinePoints::segmentLimit) * 6);
    FillSegmentElements (elements.data(), LinePoints::segmentLimit);

    glGenVertexArrays (1, &vertexArray);
    glGenBuffers (1, &indexAttributeBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, indexAttributeBuffer);
    glBufferData (GL_ARRAY_BUFFER, GLsizeiptr (indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glGenBuffers (1, &elementBuffer);
    glGenBuffers (1, &pointBuffer);

    // The vertex array records the attribute pointers, each with the array buffer bound at that
    // moment, and the element buffer binding. The binding order below therefore decides which
    // buffer each attribute reads.
    glBindVertexArray (vertexArray);
    const GLint idx = glGetAttribLocation (program, "aIdx");
    if (idx >= 0)
    {
        glVertexAttribPointer (GLuint (idx), 1, GL_UNSIGNED_SHORT, GL_FALSE, 2, nullptr);
        glEnableVertexAttribArray (GLuint (idx));
    }
    glBindBuffer (GL_ARRAY_BUFFER, pointBuffer);
    const auto pointAttribute = [this] (const char* name, size_t offset)
    {
        const GLint at = glGetAttribLocation (program, name);
        if (at < 0)
            return;
        glVertexAttribPointer (GLuint (at), 2, GL_FLOAT, GL_FALSE, 8, reinterpret_cast<const void*> (offset));
        glEnableVertexAttribArray (GLuint (at));
    };
    pointAttribute ("aStart", 0);
    // 32 bytes are four vertices of two floats. The final point of the buffer serves only as an
    // end, which is why there is one point more than segments.
    pointAttribute ("aEnd", 32);  // the vertex four places later: the next point
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr (elements.size() * 2), elements.data(), GL_STATIC_DRAW);
    // Unbind the vertex array before the element buffer, or it would record the element buffer as
    // 0.
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    return {};
}

void LineProgram::Release()
{
    if (vertexArray != 0)
        glDeleteVertexArrays (1, &vertexArray);
    for (GLuint* b : { &pointBuffer, &indexAttributeBuffer, &elementBuffer })
        if (*b != 0)
            glDeleteBuffers (1, b);
    if (program != 0)
        glDeleteProgram (program);
    // Zeroed names make a second Release harmless and IsBuilt false, so Create can run again.
    vertexArray = pointBuffer = indexAttributeBuffer = elementBuffer = program = 0;
}

void LineProgram::Upload()
{
    if (! IsBuilt())
        return;
    glBindBuffer (GL_ARRAY_BUFFER, pointBuffer);
    // Replaces the whole storage under the same buffer name, so the vertex array's pointers stay
    // valid.
    glBufferData (GL_ARRAY_BUFFER, GLsizeiptr (points.vertexCount) * 8, points.points.data(), GL_DYNAMIC_DRAW);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

void LineProgram::Draw (const SpriteDrawCall& call, int, int)
{
    const int64_t count = LineElementCount (call.vertexCount);
    if (! IsBuilt() || count <= 0)
        return;
    glUseProgram (program);
    // The size is the magnitude of value; its sign only picks the blending below.
    if (sizeUniform != -1)
        glUniform1f (sizeUniform, std::abs (call.value));
    if (pieceWiseUniform != -1)
        glUniform1f (pieceWiseUniform, call.kind == 3 ? 1.0f : 0.0f);
    if (colourUniform != -1)
        glUniform4f (colourUniform, call.colour.r / 255.0f, call.colour.g / 255.0f, call.colour.b / 255.0f,
                     call.colour.a / 255.0f);
    glBindVertexArray (vertexArray);
    glEnable (GL_BLEND);
    if (call.value < 0.0f)
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
        glBlendFunc (GL_SRC_ALPHA, GL_ONE);
    // Four vertices match six elements of two bytes, so the byte offset is three times the first
    // vertex: vertex 8 starts at element 12, byte 24.
    glDrawElements (GL_TRIANGLES, GLsizei (count), GL_UNSIGNED_SHORT,
                    reinterpret_cast<const void*> (size_t (call.firstVertex) * 3));
    glBindVertexArray (0);
    glUseProgram (0);
}
