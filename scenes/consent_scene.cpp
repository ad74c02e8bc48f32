/*
 * Lays out the privacy question as one sheet on a scaled canvas and wires its two buttons to the
 * component that takes the answer. That component is created before the sheet, because the answer
 * label and both button bindings need it; afterwards a press goes straight to Agree or Decline.
 */
#include "scenes/consent_scene.h"

#include "ads/ConsentScreen.h"
#include "platform/render/render.h"
#include "scenes/kit.h"

namespace game::scenes {

void buildConsentScene(lv::Scene& scene) {
    lv::GameObject& camera = scene.create("Main Camera");
    camera.addComponent<lv::Camera>().background = {0.14f, 0.16f, 0.22f, 1};
    const kit::Screen s = kit::makeScreen(scene);
    lv::GameObject& holder = scene.create("Consent");
    ConsentScreen& screen = holder.addComponent<ConsentScreen>();

    // Spans 0.17 to 0.67 of the height (0.42 plus or minus 0.25); the rows below must stay inside
    // that.
    lv::GameObject& sheet =
        kit::element("Sheet", *s.canvas, {s.w / 2, s.h * 0.42f}, {475, s.h * 0.5f}); // under the ads' dial
    kit::image(sheet, {0.95f, 0.95f, 0.92f, 1}, "button");
    const lv::Vec4 ink{0.12f, 0.14f, 0.2f, 1};
    kit::text("Title", sheet, {s.w / 2, s.h * 0.6f}, {432, 60}, "Your privacy", 44, ink);
    kit::text("Question", sheet, {s.w / 2, s.h * 0.5f}, {432, 110},
              "May ads be chosen for you\nfrom how you play?", 28, ink);
    screen.answerText = kit::text("Answer", sheet, {s.w / 2, s.h * 0.415f}, {432, 36}, "", 24, ink);
    kit::button("Agree", sheet, {s.w / 2, s.h * 0.33f}, {324, 76}, "Allow", kit::Green, 34)
        .onClick.bind(screen, &ConsentScreen::Agree);
    kit::button("Decline", sheet, {s.w / 2, s.h * 0.23f}, {324, 76}, "Do not allow", kit::Grey, 34)
        .onClick.bind(screen, &ConsentScreen::Decline);
}

} // namespace game::scenes
