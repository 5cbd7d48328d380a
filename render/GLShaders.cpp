/*
 * Finds shader texts among the embedded resources, compiles single stages and turns the driver's
 * logs into strings for error reports.
 */
#include "render/GLShaders.h"

#include "app/EmbeddedResources.h"

using namespace juce::gl;

namespace
{
    constexpr GLsizei logLimit = 512;
}

std::string ShaderText (const char* identifier)
{
    const EmbeddedResource r = FindEmbeddedResource (identifier);
    // The stored size sets the length; an unknown identifier gives an empty text.
    return r.data != nullptr ? std::string (r.data, size_t (r.size)) : std::string();
}

GLuint CompileShaderStage (const std::string& text, GLenum stage, std::string& infoLog)
{
    const GLuint shader = glCreateShader (stage);
    const GLchar* source = text.c_str();
    glShaderSource (shader, 1, &source, nullptr);
    glCompileShader (shader);
    GLint ok = GL_FALSE;
    glGetShaderiv (shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    char log[logLimit] = {};
    GLsizei length = 0;
    glGetShaderInfoLog (shader, logLimit, &length, log);
    // The length leaves out the terminating zero, so at most 511 characters are kept.
    infoLog.assign (log, size_t (length));
    glDeleteShader (shader);
    return 0;
}

std::string ProgramInfoLog (GLuint program)
{
    char log[logLimit] = {};
    GLsizei length = 0;
    glGetProgramInfoLog (program, logLimit, &length, log);
    return std::string (log, size_t (length));
}
