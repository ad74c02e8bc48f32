// GL shader programs built from the shader files compiled into the binary.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/math/math.h"

namespace lv::gl {

// One stage of a program: its GL kind (GL_VERTEX_SHADER, GL_COMPUTE_SHADER, ...), its GLSL and the
// name messages give it.
struct ShaderStage {
    unsigned kind;
    std::string_view source;
    std::string_view name;
};
// The one way shaders are built here: compiles the stages and links them. Returns the program, or 0
// with the compiler's or linker's words in error ("<name> does not compile: ...", "... does not link:").
unsigned buildProgram(std::initializer_list<ShaderStage> stages, std::string& error);
// A shader file's text for the context's GLSL: files are written for "#version 330 core", which an
// OpenGL ES context (the browser's WebGL2, or a desktop one made as ES 3.0) turns into OpenGL ES 3.0's
// version line and precisions.
std::string versioned(std::string_view source);

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Compiles and links the two files (paths from the source root); false with the compiler's words.
    // Defines ("#define NAME" lines) go in after each file's #version line.
    bool build(std::string_view vertexFile, std::string_view fragmentFile, std::string& error,
               std::string_view defines = {});
    // The same from the two stages' GLSL; the names are what messages call them.
    bool buildSources(std::string_view vertex, std::string_view vertexName, std::string_view fragment,
                      std::string_view fragmentName, std::string& error, std::string_view defines = {});
    void use() const;
    int location(const char* name);

    void set(const char* name, int value);
    void set(const char* name, float value);
    void set(const char* name, Vec2 value);
    void set(const char* name, Vec3 value);
    void set(const char* name, Vec4 value);
    void set(const char* name, const Mat4& value);

private:
    unsigned id_ = 0;
    std::unordered_map<std::string, int> locations_;
};

} // namespace lv::gl
