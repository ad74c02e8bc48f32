#include "scenes/start_scene.h"

#include "ads/GoogleAdMobController.h"
#include "analytics/gameanalytics.h"
#include "frontend/TextUpdater.h"
#include "frontend/progres.h"
#include "frontend/start.h"
#include "frontend/touch.h"
#include "platform/render/render.h"
#include "scenes/ads_panels.h"
#include "scenes/kit.h"
#include "scenes/notification_services.h"

namespace game::scenes {

using kit::element;
using kit::image;
using kit::text;
using lv::Vec2;
using lv::Vec4;

namespace {
bool timerOn = true;
} // namespace

void setStartTimer(bool on) {
    timerOn = on;
}

bool startTimer() {
    return timerOn;
}

void StartTimeline::start() {
    flow->flashad();
    bar->OnCompleted.bind(*flow, &game::start::loadingtitl);
    bar->SetProgress(1, 1 / BarSeconds);
    if (timerOn) invoke(&StartTimeline::autoStart, AutoStartDelay);
}

void StartTimeline::autoStart() {
    if (flow->a->activeSelf()) flow->starting(); // the player has not pressed Play
}

void createSurvivingServices(lv::Scene& scene) {
    if (!GoogleAdMobController::Instance) buildAdController(scene);
    // Its start marks it to survive, before the first level calls it.
    if (!gameanalytics::Instance) scene.create("GameAnalytics").addComponent<gameanalytics>();
    // The reminder, renewed at each load of this scene, and the push component, made once.
    addNotificationServices(scene);
}

namespace {

constexpr Vec4 Grass{0.32f, 0.62f, 0.3f, 1};

// The title screen: the title, Play, the loading bar, the tap hint and the ads' two developer controls.
lv::GameObject& titleScreen(const kit::Screen& s, game::start& flow, StartTimeline& timeline) {
    lv::GameObject& a = element("a", *s.canvas, {s.w / 2, s.h / 2}, {s.w, s.h});
    image(a, Grass);
    // Under the ads' dial and notice at the top right.
    text("Title", a, {s.w / 2, s.h * 0.57f}, {kit::ReferenceResolution.x * 0.9f, 110}, "Lawnvale", 96,
         {1, 1, 0.9f, 1});
    text("Subtitle", a, {s.w / 2, s.h * 0.48f}, {kit::ReferenceResolution.x * 0.9f, 50}, "Mow the meadow", 34,
         {0.9f, 1, 0.85f, 1});
    kit::button("Play", a, {s.w / 2, s.h * 0.37f}, {270, 90}, "Play", kit::Orange, 48)
        .onClick.bind(flow, &game::start::starting);

    lv::GameObject& hint =
        text("TapHint", a, {s.w / 2, s.h * 0.29f}, {432, 36}, "Tap Play to start", 28, {1, 1, 1, 0.9f})
            .gameObject();
    a.addComponent<touch>().click = hint;

    const Vec2 barAt(s.w / 2, s.h * 0.2f), barSize(378, 28);
    lv::GameObject& barBack = element("LoadingBar", a, barAt, barSize + Vec2(8, 8));
    image(barBack, {0.05f, 0.1f, 0.05f, 0.6f});
    lv::GameObject& fillObject = element("LoadingFill", barBack, barAt, barSize);
    lv::Image& fill = image(fillObject, {1, 0.84f, 0.25f, 1});
    fill.filled = true;
    fill.setFillAmount(0);
    progres& bar = barBack.addComponent<progres>();
    bar.ProgressImage = fill;
    TextUpdater& percent = barBack.addComponent<TextUpdater>();
    percent.Text = text("LoadingText", a, barAt + Vec2(0, 36), {324, 32}, "0.00%", 26);
    bar.OnProgress.bind(percent, &TextUpdater::SetText);
    timeline.bar = bar;

    // The consent screen and the ad inspector.
    kit::button("Privacy", a, {s.w / 2 - 124, s.h * 0.13f}, {216, 60}, "Privacy", kit::Blue, 26)
        .onClick.addListener([] { GoogleAdMobController::Instance->LoadUmpScene(); });
    kit::button("AdInspector", a, {s.w / 2 + 124, s.h * 0.13f}, {216, 60}, "Ad inspector", kit::Grey, 26)
        .onClick.addListener([] { GoogleAdMobController::Instance->OpenAdInspector(); });
    return a;
}

} // namespace

void buildStartScene(lv::Scene& scene) {
    kit::music(scene, "music_start");
    lv::GameObject& camera = scene.create("Main Camera");
    camera.addComponent<lv::Camera>().background = {0.2f, 0.45f, 0.25f, 1};
    createSurvivingServices(scene);

    const kit::Screen s = kit::makeScreen(scene);
    lv::GameObject& holder = scene.create("Start");
    game::start& flow = holder.addComponent<game::start>();
    StartTimeline& timeline = holder.addComponent<StartTimeline>();
    timeline.flow = flow;

    flow.a = titleScreen(s, flow, timeline);
    // The loading screen, while the splash ad is fetched.
    lv::GameObject& b = element("b", *s.canvas, {s.w / 2, s.h / 2}, {s.w, s.h});
    image(b, {0.12f, 0.3f, 0.16f, 1});
    text("Title", b, {s.w / 2, s.h * 0.57f}, {kit::ReferenceResolution.x * 0.9f, 90}, "Lawnvale", 72,
         {1, 1, 0.9f, 1});
    b.setActive(false);
    flow.b = b;
    // Shown with the loading screen, on it.
    lv::Text& lad = text("LAD", b, {s.w / 2, s.h * 0.4f}, {432, 50}, "Loading...", 36);
    lad.gameObject().setActive(false);
    flow.LAD = lad.gameObject();
}

} // namespace game::scenes
