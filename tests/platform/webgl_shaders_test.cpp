// Every program as the browser builds it (suite WebGlShaders): on an OpenGL ES 3.0 context the
// shaders are the page's GLSL ES 3.00 text, so a fault only WebGL2 sees shows here. The engine's own
// programs and their flat twins (the view's start-up), then every registered shader the build's
// scenes draw, each pass with its defines, through the renderer's own path.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "coverage/Materials.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/gl_api.h"
#include "platform/render/gl/program.h"
#include "platform/render/gl/view.h"
#include "platform/render/render.h"
#include "tests/support/scene_fixture.h"

namespace {

// The ES context made current, or the reason there is none.
struct EsContext {
    EsContext() { made = context.createEs(why); }
    lv::gl::HeadlessContext context;
    bool made = false;
    std::string why;
};

#define LV_NEED_ES(es)                                                                                       \
    if (!(es).made) GTEST_SKIP() << "this machine makes no OpenGL ES 3.0 context: " << (es).why

// The error lines of the log, one a line.
std::string errors(const lv::LogCapture& log) {
    std::string text;
    for (const lv::LogRecord& r : log.records())
        if (r.level == lv::LogLevel::Error) text += r.text + "\n";
    return text;
}

TEST(WebGlShaders, TheEnginesProgramsBuildAsTheBrowsersText) {
    EsContext es;
    LV_NEED_ES(es);
    EXPECT_NE(lv::gl::contextDescription().find("OpenGL ES"), std::string::npos)
        << lv::gl::contextDescription();
    EXPECT_TRUE(lv::gl::currentContextIsEs());
    // The text the page compiles, not the desktop's.
    const std::string text = lv::gl::versioned("#version 330 core\nvoid main() {}\n");
    EXPECT_EQ(text.rfind("#version 300 es\nprecision highp float;\n", 0), 0u) << text;

    lv::gl::View view;
    std::string error;
    EXPECT_TRUE(view.init(error)) << error;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The build's scenes drawn in turn on the ES context: each registered shader a scene draws builds,
// with its flat twin, and the frame raises no GL error.
TEST(WebGlShaders, EveryRegisteredShaderTheScenesDrawBuilds) {
    EsContext es;
    LV_NEED_ES(es);
    lvtest::SceneFixture f;
    lv::gl::Framebuffer target;
    lv::gl::View view;
    std::string error;
    ASSERT_TRUE(target.create(f.engine.screenWidth(), f.engine.screenHeight(), error)) << error;
    ASSERT_TRUE(view.init(error)) << error;

    std::set<std::string> drawn;
    const auto draw = [&](const char* scene) {
        for (lv::Renderer* r : f.engine.findObjectsOfType<lv::Renderer>())
            if (r->sharedMaterial() && !lv::Shader::builtIn(r->sharedMaterial()->shader))
                drawn.insert(r->sharedMaterial()->shader);
        target.bind();
        view.draw(f.engine, target.width(), target.height());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << scene;
        EXPECT_EQ(errors(f.log), "") << scene;
        f.log.clear();
    };
    game::scenes::registerScenes(f.engine.sceneList());
    const lv::SceneList& scenes = f.engine.sceneList();
    f.load(0);
    draw(scenes.name(0).c_str());
    while (f.engine.activeScene().buildIndex == 0 && f.engine.clock().time < 60)
        f.engine.step(); // as a run without a player: the start scene hands over to the level
    ASSERT_EQ(f.engine.activeScene().buildIndex, 1);
    for (int scene = 1; scene < scenes.count(); ++scene) {
        if (scene > 1) f.load(scene);
        draw(scenes.name(scene).c_str());
    }
    // The field is one of them: a scene that stopped drawing it would leave its shader untested.
    EXPECT_EQ(drawn.count(game::FieldShader), 1u) << drawn.size();
    for (const std::string& name : drawn)
        EXPECT_NE(lv::Shader::find(name), nullptr) << name;
}

} // namespace
