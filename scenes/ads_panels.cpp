#include "scenes/ads_panels.h"

#include "ads/GoogleAdMobController.h"
#include "platform/ui/canvas_scaler.h"
#include "scenes/kit.h"

namespace game::scenes {

using kit::element;
using kit::image;
using kit::text;
using lv::Vec2;
using lv::Vec4;

namespace {
constexpr Vec4 NoticeColour{0.08f, 0.1f, 0.16f, 1}; // opaque: nothing shows through a notice

lv::GameObject& notice(const char* name, lv::GameObject& root, Vec2 at, Vec2 size, const char* words,
                       float fontSize) {
    lv::GameObject& o = element(name, root, at, size);
    image(o, NoticeColour, "button");
    text("Text", o, at, size - Vec2(12, 4), words, fontSize);
    o.setActive(false);
    return o;
}

// A modal notice: the screen dimmed, the words on a card in its middle; it takes every press.
lv::GameObject& modalNotice(const char* name, lv::GameObject& root, Vec2 canvas, const char* words) {
    lv::GameObject& o = element(name, root, canvas / 2.0f, canvas);
    image(o, {0, 0, 0, 0.55f});
    o.addComponent<lv::Panel>().modal = true;
    notice("Card", o, canvas / 2.0f, {400, 100}, words, 36).setActive(true);
    o.setActive(false);
    return o;
}
} // namespace

GoogleAdMobController& buildAdController(lv::Scene& scene) {
    lv::GameObject& holder = scene.create("GoogleAdMobController");
    // Laid out at the reference resolution and scaled to the screen, like every scene's UI; a child
    // of the controller, so it survives with it.
    lv::GameObject& root = lv::ui::createScaledCanvas("AdCanvas", kit::ReferenceResolution, kit::CanvasMatch);
    root.transform().setParent(&holder.transform());
    root.addComponent<lv::Canvas>().sortOrder = AdPanelsLayer;
    const lv::Vec2 canvas = root.getComponent<lv::CanvasScaler>()->canvasSize();
    const float w = canvas.x, h = canvas.y;

    GoogleAdMobController& c = holder.addComponent<GoogleAdMobController>();
    // The ad timer: a dial at the top right, full until its last five seconds.
    const Vec2 dial(w - 62, h - 190);
    lv::GameObject& timer = element("reviveUI", root, dial, {96, 96});
    image(timer, {0.1f, 0.1f, 0.12f, 0.75f}, "coin");
    lv::GameObject& cover = element("reviveCoverImg", timer, dial, {84, 84});
    lv::Image& fill = image(cover, {1, 0.62f, 0.15f, 0.9f}, "coin");
    fill.filled = true;
    fill.fillMethod = lv::Image::FillMethod::Radial360;
    c.reviveCoverImg = fill;
    c.txtTimer = text("txtTimer", timer, dial + Vec2(0, 4), {80, 44}, "50", 34);
    text("Caption", timer, dial + Vec2(0, -28), {80, 22}, "AD", 18, {1, 1, 1, 0.85f});
    c.reviveUI = timer;
    // Under the dial, on two lines: clear of every scene's controls, and of the panels' cards.
    c.timpop = notice("timpop", root, {w - 90, h - 280}, {160, 64}, "An ad starts in 5 seconds", 22);

    c.rewadnonpop = modalNotice("rewadnonpop", root, canvas, "Loading ad...");
    c.Noadpop = modalNotice("Noadpop", root, canvas, "No internet connection");
    return c;
}

} // namespace game::scenes
