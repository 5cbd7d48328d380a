#pragma once
// Shared pieces of the OpenGL programs: their shader texts (compiled into the program), compiling
// one stage, and the info logs that compile and link failures are reported with. OpenGL thread only.

#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <string>

// The shader text stored under that resource identifier (for example "LineVertex_glsl").
std::string ShaderText (const char* identifier);

// Compiles one stage; on failure answers 0 and the driver's log (at most 512 bytes).
GLuint CompileShaderStage (const std::string& text, GLenum stage, std::string& infoLog);

// The program's link log (at most 512 bytes).
std::string ProgramInfoLog (GLuint program);

// Lets a test change a program's texts before they are compiled (to see a failure handled).
using ShaderTextEdit = std::function<void (std::string& vertex, std::string& fragment)>;
