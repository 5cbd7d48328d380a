/*
 * Builds the OpenGL program and buffers for textured quads and issues their draw calls. Build
 * compiles and links the two stages, looks up the uniforms and creates the vertex array last, so
 * the existence of that array tells the other methods that everything before it succeeded. In a
 * frame, SendVertices uploads the collected quads, BeginDrawing selects the program and its
 * sampler, and Draw sets the uniforms and draws one range of vertices. ReleaseGL deletes the
 * objects and returns the program to its unbuilt state.
 */
#include "render/TexturedQuadProgram.h"

#include "render/DrawUniforms.h"

using namespace juce::gl;

GLuint CompileSpriteShader (const std::string& text, GLenum stage, std::string& error)
{
    std::string log;
    const GLuint shader = CompileShaderStage (text, stage, log);
    if (shader == 0)
        error = "Error in compilation of shader: " + log + "\n";
    return shader;
}

GLuint LinkSpriteProgram (const std::string& vertex, const std::string& fragment, std::string& error)
{
    const GLuint vs = CompileSpriteShader (vertex, GL_VERTEX_SHADER, error);
    // The fragment stage is compiled only after the vertex stage succeeded, so the error text
    // describes the first failure and a zero here covers both.
    const GLuint fs = vs != 0 ? CompileSpriteShader (fragment, GL_FRAGMENT_SHADER, error) : 0;
    if (fs == 0)
    {
        // Linking a missing stage would only replace the compiler's message with the linker's.
        if (vs != 0)
            glDeleteShader (vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader (program, vs);
    glAttachShader (program, fs);
    glLinkProgram (program);
    GLint ok = GL_FALSE;
    glGetProgramiv (program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        error = "Error in linking of shaders: " + ProgramInfoLog (program) + "\n";
        glDeleteProgram (program);
        program = 0;
    }
    // The program still has the shaders attached, so OpenGL keeps them until the program itself is
    // deleted; these calls only give up our own names.
    glDeleteShader (vs);
    glDeleteShader (fs);
    return program;
}

std::string TexturedQuadProgram::Build (const char* fragmentIdentifier, GLenum positionUsage)
{
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glFrontFace (GL_CCW);
    glEnable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_SCISSOR_TEST);

    std::string vertex = ShaderText ("SpriteVertex_glsl"), fragment = ShaderText (fragmentIdentifier);
    if (editShaderTexts)
        editShaderTexts (vertex, fragment);
    std::string error;
    program = LinkSpriteProgram (vertex, fragment, error);
    // Returning before the vertex array exists leaves IsBuilt false, so later upload and draw
    // calls do nothing.
    if (! error.empty())
        return error;

    const auto at = [this] (const char* name) { return glGetUniformLocation (program, name); };
    // The values fill the Uniforms struct by position, so this order must match its member order.
    // A name the linked program does not use gives -1.
    uniforms = { at ("pixelSize"), at ("invWidth"), at ("invHeight"), at ("meter"), at ("ambientColor"),
                 at ("lightIntensity"), at ("lightDistance"), at ("lightX"), at ("lightY") };

    glGenVertexArrays (1, &vertexArray);
    glBindVertexArray (vertexArray);
    const auto buffer = [] (GLuint& name, GLuint attribute, const float* data, GLenum usage)
    {
        glGenBuffers (1, &name);
        // The attribute pointer remembers the buffer bound at the time of the call, so the buffer
        // must be bound first. The vertex array must be bound too, since it stores both settings.
        glBindBuffer (GL_ARRAY_BUFFER, name);
        // Storage is allocated at full size once; SendVertices later only overwrites parts of it.
        glBufferData (GL_ARRAY_BUFFER, GLsizeiptr (QuadVertexArrays::bufferBytes), data, usage);
        glVertexAttribPointer (attribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray (attribute);
    };
    buffer (positionBuffer, 0, vertices.positions.data(), positionUsage);
    buffer (texCoordBuffer, 1, vertices.texCoords.data(), GL_STATIC_DRAW);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindVertexArray (0);
    return {};
}

void TexturedQuadProgram::ReleaseGL()
{
    if (vertexArray != 0)
        glDeleteVertexArrays (1, &vertexArray);
    for (GLuint* b : { &positionBuffer, &texCoordBuffer })
        if (*b != 0)
            glDeleteBuffers (1, b);
    if (program != 0)
        glDeleteProgram (program);
    // With the names at zero, IsBuilt answers false and a second call finds nothing to delete.
    vertexArray = positionBuffer = texCoordBuffer = program = 0;
}

void TexturedQuadProgram::SendVertices()
{
    if (! IsBuilt())
        return;
    glBindBuffer (GL_ARRAY_BUFFER, positionBuffer);
    // A triangle takes 24 bytes: three vertices of two 4-byte floats. A frame of 100 triangles
    // uploads 2400 bytes rather than the whole buffer.
    glBufferSubData (GL_ARRAY_BUFFER, 0, GLsizeiptr (vertices.triangleCount) * 24, vertices.positions.data());
    // The flag may be shared with the atlas, so clearing it below clears it for the atlas as well.
    if (*refresh)
    {
        glBindBuffer (GL_ARRAY_BUFFER, texCoordBuffer);
        glBufferSubData (GL_ARRAY_BUFFER, 0, GLsizeiptr (QuadVertexArrays::bufferBytes), vertices.texCoords.data());
        *refresh = false;
    }
    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

void TexturedQuadProgram::BeginDrawing (const char* samplerName)
{
    if (! IsBuilt())
        return;
    glUseProgram (program);
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // A uniform is set on the program in use, so glUseProgram must come first. The value stays
    // with the program, which is why Draw does not set the sampler again.
    glUniform1i (glGetUniformLocation (program, samplerName), 0);
    glActiveTexture (GL_TEXTURE0);
    glBindVertexArray (vertexArray);
}

void TexturedQuadProgram::Draw (const SpriteDrawCall& call, int width, int height, float pixelSize, GLuint pageTexture)
{
    if (! IsBuilt())
        return;
    // The full state is set for each call, so drawing does not depend on what other code left in
    // the context.
    glUseProgram (program);
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied colour
    glDisable (GL_CULL_FACE);
    glFrontFace (GL_CCW);
    glEnable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_SCISSOR_TEST);

    const auto set = [] (GLint location, float value)
    {
        if (location != -1)
            glUniform1f (location, value);
    };
    set (uniforms.pixelSize, pixelSize);
    // Width and height must not be zero. A width of 800 gives 0.00125.
    set (uniforms.invWidth, 1.0f / float (width));
    set (uniforms.invHeight, 1.0f / float (height));
    set (uniforms.meter, MeterUniform (call.value));
    // Colour channels run from 0 to 255 and the shader receives 0 to 1: 51 becomes 0.2.
    if (uniforms.ambientColor != -1)
        glUniform3f (uniforms.ambientColor, call.colour.r / 255.0f, call.colour.g / 255.0f, call.colour.b / 255.0f);
    set (uniforms.lightIntensity, call.lightIntensity);
    set (uniforms.lightDistance, call.lightDistance);
    set (uniforms.lightX, call.lightX);
    set (uniforms.lightY, call.lightY);
    glBindVertexArray (vertexArray);

    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, pageTexture);
    glDrawArrays (GL_TRIANGLES, GLint (call.firstVertex), GLsizei (call.vertexCount));
}
