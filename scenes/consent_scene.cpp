#include "scenes/consent_scene.h"

#include "ads/ConsentScreen.h"
#include "platform/render/render.h"
#include "scenes/kit.h"

namespace scenes {

void buildConsentScene(lv::Scene& scene) {
    lv::GameObject& camera = scene.create("Main Camera");
    camera.addComponent<lv::Camera>().background = {0.14f, 0.16f, 0.22f, 1};
    const kit::Screen s = kit::makeScreen(scene);
    lv::GameObject& holder = scene.create("Consent");
    ConsentScreen& screen = holder.addComponent<ConsentScreen>();

    lv::GameObject& sheet =
        kit::element("Sheet", *s.canvas, {s.w / 2, s.h * 0.52f}, {s.w * 0.88f, s.h * 0.56f});
    kit::image(sheet, {0.95f, 0.95f, 0.92f, 1}, "button");
    const lv::Vec4 ink{0.12f, 0.14f, 0.2f, 1};
    kit::text("Title", sheet, {s.w / 2, s.h * 0.73f}, {s.w * 0.8f, 60}, "Your privacy", 44, ink);
    kit::text("Question", sheet, {s.w / 2, s.h * 0.62f}, {s.w * 0.8f, 120},
              "May ads be chosen for you\nfrom how you play?", 28, ink);
    screen.answerText = kit::text("Answer", sheet, {s.w / 2, s.h * 0.52f}, {s.w * 0.8f, 40}, "", 24, ink);
    kit::button("Agree", sheet, {s.w / 2, s.h * 0.42f}, {s.w * 0.6f, 80}, "Allow", kit::Green, 34)
        .onClick.bind(screen, &ConsentScreen::Agree);
    kit::button("Decline", sheet, {s.w / 2, s.h * 0.31f}, {s.w * 0.6f, 80}, "Do not allow", kit::Grey, 34)
        .onClick.bind(screen, &ConsentScreen::Decline);
}

} // namespace scenes
