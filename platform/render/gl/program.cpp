/*
 * Turns GLSL text into linked GL programs and sets their uniforms. Program::build looks up two
 * files, buildSources puts the defines into them, and buildProgram compiles and links, handing
 * failure back as id 0 with the reason in error. All of it needs a current GL context. The setters
 * write to whichever program is bound, while location() asks this one, so use() has to come before
 * set().
 */
#include "platform/render/gl/program.h"

#include <algorithm>
#include <vector>

#include "platform/render/gl/context.h"
#include "platform/render/gl/gl_api.h"
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/shaders.h"

namespace lv::gl {

namespace {

std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the closing null but written does not: a log of "abc" reports 4, writes 3
    // and ends as a string of 3. The minimum of 1 leaves room for that null when there is no log.
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    if (isProgram)
        glGetProgramInfoLog(object, static_cast<GLsizei>(log.size()), &written, log.data());
    else
        glGetShaderInfoLog(object, static_cast<GLsizei>(log.size()), &written, log.data());
    log.resize(static_cast<size_t>(std::max(written, 0)));
    return log;
}

} // namespace

std::string versioned(std::string_view source) {
    constexpr std::string_view Desktop = "#version 330 core";
    // The same source on OpenGL ES 3.0 (WebGL2): its version, and precisions as high as the desktop's.
    if (currentContextIsEs() && source.starts_with(Desktop))
        return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"
               "precision highp sampler2DShadow;\nprecision highp sampler2DArray;\nprecision highp "
               "usampler2D;\nprecision highp isampler2D;" +
               std::string(source.substr(Desktop.size()));
    return std::string(source);
}

unsigned buildProgram(std::initializer_list<ShaderStage> stages, std::string& error) {
    std::vector<GLuint> shaders;
    const auto dropShaders = [&] {
        for (GLuint s : shaders)
            glDeleteShader(s);
    };
    std::string names;
    for (const ShaderStage& stage : stages) {
        names += (names.empty() ? "" : " + ") + std::string(stage.name);
        if (stage.source.empty()) {
            error = std::string(stage.name) + " has no GLSL source";
            dropShaders();
            return 0;
        }
        const GLuint shader = glCreateShader(stage.kind);
        const char* text = stage.source.data();
        // A string_view need not end in a null, so the length is passed along.
        const auto length = static_cast<GLint>(stage.source.size());
        glShaderSource(shader, 1, &text, &length);
        glCompileShader(shader);
        // Listed before its status is checked, so that dropShaders also frees a shader that
        // failed.
        shaders.push_back(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            error = std::string(stage.name) + " does not compile:\n" + infoLog(shader, false);
            dropShaders();
            return 0;
        }
    }
    const GLuint program = glCreateProgram();
    for (GLuint s : shaders)
        glAttachShader(program, s);
    glLinkProgram(program);
    // GL keeps a deleted shader alive while it is attached; detaching first lets dropShaders
    // really free it. The linked program no longer needs them.
    for (GLuint s : shaders)
        glDetachShader(program, s);
    dropShaders();
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = names + " does not link:\n" + infoLog(program, true);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

Program::~Program() {
    if (id_) glDeleteProgram(id_);
}

namespace {
// The source with the defines' lines put in after its #version line, and so after the precisions
// that OpenGL ES puts in with its version: the defines may declare uniforms (the shared lighting).
std::string withDefines(std::string_view source, std::string_view defines) {
    std::string text(source);
    // Empty source stays empty, so that buildProgram still reports it as missing. In "#version 330
    // core\n..." the newline is at 17 and the defines go in at 18.
    if (!defines.empty() && !text.empty()) {
        const size_t line = text.find('\n');
        text.insert(line == std::string::npos ? text.size() : line + 1, std::string(defines) + "\n");
    }
    return versioned(text);
}
} // namespace

bool Program::build(std::string_view vertexFile, std::string_view fragmentFile, std::string& error,
                    std::string_view defines) {
    // Checked before buildSources deletes the old program, so a missing file leaves the previous
    // one usable; a failed compile or link leaves id_ at 0.
    for (std::string_view file : {vertexFile, fragmentFile})
        if (shaders::source(file).empty()) {
            error = "no shader file " + std::string(file) + " in the binary";
            return false;
        }
    return buildSources(shaders::source(vertexFile), vertexFile, shaders::source(fragmentFile), fragmentFile,
                        error, defines);
}

bool Program::buildSources(std::string_view vertex, std::string_view vertexName, std::string_view fragment,
                           std::string_view fragmentName, std::string& error, std::string_view defines) {
    if (id_) glDeleteProgram(id_);
    // Locations belong to one linked program and may differ in the next.
    locations_.clear();
    // These strings must outlive the call to buildProgram, since ShaderStage only holds views of
    // them.
    const std::string v = withDefines(vertex, defines);
    const std::string f = withDefines(fragment, defines);
    id_ = buildProgram({{GL_VERTEX_SHADER, v, vertexName}, {GL_FRAGMENT_SHADER, f, fragmentName}}, error);
    return id_ != 0;
}

void Program::use() const {
    glUseProgram(id_);
}

int Program::location(const char* name) {
    auto it = locations_.find(name);
    if (it != locations_.end()) return it->second;
    const int at = glGetUniformLocation(id_, name);
    // A name the program lacks is cached too, as -1, which the glUniform calls silently ignore.
    locations_.emplace(name, at);
    return at;
}

void Program::set(const char* name, int value) {
    glUniform1i(location(name), value);
}
void Program::set(const char* name, float value) {
    glUniform1f(location(name), value);
}
void Program::set(const char* name, Vec2 value) {
    glUniform2fv(location(name), 1, glm::value_ptr(value));
}
void Program::set(const char* name, Vec3 value) {
    glUniform3fv(location(name), 1, glm::value_ptr(value));
}
void Program::set(const char* name, Vec4 value) {
    glUniform4fv(location(name), 1, glm::value_ptr(value));
}
void Program::set(const char* name, const Mat4& value) {
    // Not transposed: glm stores matrices by column, as GL reads them.
    glUniformMatrix4fv(location(name), 1, GL_FALSE, glm::value_ptr(value));
}

} // namespace lv::gl
