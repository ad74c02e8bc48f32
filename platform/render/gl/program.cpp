#include "platform/render/gl/program.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/shaders.h"

namespace lv::gl {

namespace {

unsigned compile(GLenum kind, std::string_view file, std::string& error) {
    const std::string_view text = shaders::source(file);
    if (text.empty()) {
        error = "no shader file " + std::string(file) + " in the binary";
        return 0;
    }
    const unsigned shader = glCreateShader(kind);
    const char* source = text.data();
    const auto length = static_cast<GLint>(text.size());
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string(file) + ": " + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

Program::~Program() {
    if (id_) glDeleteProgram(id_);
}

bool Program::build(std::string_view vertexFile, std::string_view fragmentFile, std::string& error) {
    const unsigned vs = compile(GL_VERTEX_SHADER, vertexFile, error);
    if (!vs) return false;
    const unsigned fs = compile(GL_FRAGMENT_SHADER, fragmentFile, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    glLinkProgram(id_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(id_, sizeof log, nullptr, log);
        error = std::string(vertexFile) + " + " + std::string(fragmentFile) + ": " + log;
        return false;
    }
    return true;
}

void Program::use() const {
    glUseProgram(id_);
}

int Program::location(const char* name) {
    auto it = locations_.find(name);
    if (it != locations_.end()) return it->second;
    const int at = glGetUniformLocation(id_, name);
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
    glUniformMatrix4fv(location(name), 1, GL_FALSE, glm::value_ptr(value));
}

} // namespace lv::gl
