// Shaders the game registers (suite ShaderRegistry): a material of a registered shader draws through
// its program, with its properties; an unknown or broken one gives one error line and draws as
// "Standard".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/log.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/render.h"

using namespace lv;

namespace {

// The program has only a position to pass on, so the pixel's colour rests wholly on the fragment
// shader's one uniform.
const char* const Vertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
uniform mat4 uModel;
void main() { gl_Position = uViewProjection * uModel * vec4(aPosition, 1.0); }
)";
const char* const Fragment = R"(#version 330 core
uniform vec4 uTint;
out vec4 fragColor;
void main() { fragColor = uTint; }
)";

// Each test gets its own GL context, target and renderer, made in that order because the later
// ones need a current context. Members are destroyed in reverse, so the context outlives the GL
// objects declared after it.
struct Registered : ::testing::Test {
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(context.create(error)) << error;
        ASSERT_TRUE(target.create(32, 32, error)) << error;
        ASSERT_TRUE(renderer.init(error)) << error;
        GameObject& eye = engine.createObject("Camera");
        eye.addComponent<Camera>().background = {0, 0, 0, 1};
        eye.transform().setPosition({0, 5, 0});
        // From five units up, the quarter turn points the camera straight down, so the floor's
        // plane lies under the centre pixel.
        eye.transform().setRotation(math::euler(90, 0, 0));
        GameObject& floor = engine.createObject("Floor");
        floor.transform().setLocalScale({20, 1, 20});
        Renderer& r = floor.addComponent<Renderer>();
        r.mesh = MeshKind::Plane;
        r.castShadows = false;
        // The material may name a shader that is not registered yet, because nothing is drawn
        // before the test calls draw().
        material = std::make_shared<Material>("Floor", "TestTint");
        r.setSharedMaterial(material);
        engine.step();
    }
    void TearDown() override {
        // Registration is static and outlives the fixture, so both names are taken out whichever
        // test ran.
        Shader::remove("TestTint");
        Shader::remove("TestBroken");
    }
    // The centre pixel after a frame.
    Vec4 draw() {
        target.bind();
        renderer.draw(engine, 0, 0, 32, 32);
        const std::vector<std::uint8_t> px = gl::readPixels(16, 16, 1, 1);
        return Vec4(px[0], px[1], px[2], px[3]) / 255.0f;
    }
    static ShaderProgram tint(const char* name, std::string fragment = Fragment) {
        ShaderProgram p;
        p.name = name;
        p.passes = {{Vertex, std::move(fragment), "", 1, false, {}}};
        // The colour is looked up in steps: "_Tint" if the material has it, else "_Color", else
        // the blue given here.
        p.properties = {{ShaderProgram::Kind::Color, "_Tint", "uTint", Vec4(0, 0, 1, 1), "_Color", ""}};
        return p;
    }
    LogCapture log;
    gl::HeadlessContext context;
    gl::Framebuffer target;
    gl::SceneRenderer renderer;
    Engine engine;
    std::shared_ptr<Material> material;
};

bool near(Vec4 a, Vec4 b) {
    // A tolerance of 0.02 is about five steps of an 8-bit channel, which absorbs rounding in the
    // framebuffer.
    return glm::all(glm::lessThan(glm::abs(a - b), Vec4(0.02f)));
}

} // namespace

TEST_F(Registered, AMaterialOfARegisteredShaderDrawsThroughItsProgramWithItsProperties) {
    Shader::add(tint("TestTint"));
    material->shader = "TestTint";
    EXPECT_TRUE(near(draw(), {0, 0, 1, 1})) << "no property: the fallback";
    material->setColor({1, 0, 0, 1});
    EXPECT_TRUE(near(draw(), {1, 0, 0, 1})) << "the fallback property";
    material->setColor("_Tint", {0, 1, 0, 1});
    EXPECT_TRUE(near(draw(), {0, 1, 0, 1})) << "its own property";
    renderer.setFlat(true);
    // The material is still green here, so this colour shows that flat mode bypasses the
    // registered program.
    EXPECT_TRUE(near(draw(), {0.5f, 0.6f, 0.4f, 1})) << "the flat mode's colour";
    renderer.setFlat(false);
    EXPECT_EQ(renderer.counts().drawn, 1);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(Registered, AnUnknownOrBrokenShaderGivesOneErrorLineAndDrawsAsStandard) {
    // The reference pixel is taken first, with the same scene and material, so that only the
    // shader's name differs in the later comparisons.
    const Vec4 standard = [&] {
        material->shader = "Standard";
        return draw();
    }();
    material->shader = "TestNowhere";
    // Several frames are drawn because the error must come once for the shader, not once for each
    // frame.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(near(draw(), standard));
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(log.contains("Render: no shader \"TestNowhere\"", LogLevel::Error));

    Shader::add(tint("TestBroken", "#version 330 core\nvoid main() { not glsl }\n"));
    material->shader = "TestBroken";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(near(draw(), standard));
    // The log is not cleared between the halves: one line from the unknown shader plus one from
    // the broken one.
    EXPECT_EQ(log.count(LogLevel::Error), 2);
    EXPECT_TRUE(log.contains("Render: the shader \"TestBroken\" does not build", LogLevel::Error));

    // The built-in name is refused with an exception, so a game cannot replace the shader that
    // failures fall back to.
    EXPECT_THROW(Shader::add(tint("Standard")), std::invalid_argument);
}
