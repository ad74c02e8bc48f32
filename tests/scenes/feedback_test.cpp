// The answers to the player's actions: each action's sound (as a "sound" event, from the game's side)
// and its motion (a tween or particles), through the real scenes; and the mix the mixer makes of a
// start screen, a load cut and sold, and a purchase.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gameplay/Cutter.h"
#include "gameplay/GameManager.h"
#include "gameplay/WinCelebration.h"
#include "garage/RingSelection.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/mixer.h"
#include "platform/core/events.h"
#include "platform/device/vibration.h"
#include "platform/fx/fx.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"
#include "scenes/sounds.h"
#include "tests/support/scene_fixture.h"

using namespace game;

namespace {

constexpr float Frame = 1.0f / 60;
constexpr int SamplesPerFrame = lv::audio::SampleRate / 60;

// The "sound" events of a run, in order.
struct Sounds : lv::EventSink {
    std::vector<std::pair<std::string, std::string>> heard; // name, source
    void write(const nlohmann::ordered_json& e) override {
        if (e.value("kind", "") == "sound") heard.emplace_back(e.value("name", ""), e.value("source", ""));
    }
    int count(const std::string& name, size_t from = 0) const {
        int n = 0;
        for (size_t i = from; i < heard.size(); ++i)
            n += heard[i].first == name;
        return n;
    }
    bool has(const std::string& name, size_t from = 0) const {
        for (size_t i = from; i < heard.size(); ++i)
            if (heard[i].first == name) return true;
        return false;
    }
};

bool tweening(const std::string& kind, const std::string& target) {
    for (const lv::TweenInfo& t : lv::Tweens::list())
        if (t.kind == kind && t.target == target) return true;
    return false;
}

// The game from its start screen, with the mixer listening and the mix of every frame kept.
struct Played : lvtest::SceneFixture {
    explicit Played(void (*prepare)(lv::PrefsStore&) = [](lv::PrefsStore&) {}) : SceneFixture(prepare) {
        lv::Events::addSink(sounds);
        lv::Audio::setListening(true);
        lv::Vibration::clearHistory();
        scenes::registerScenes(engine.sceneList(), scenes::LevelSettings{});
        engine.loadScene(0);
        step();
    }
    ~Played() {
        lv::Audio::setListening(false);
        lv::Events::removeSink(sounds);
    }
    void step() {
        engine.step();
        mixer.update();
        const size_t at = mix.size();
        mix.resize(at + SamplesPerFrame);
        mixer.mix(mix.data() + at, SamplesPerFrame);
        quietest = std::min(quietest, mixer.duckGain());
    }
    void steps(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / Frame); ++i)
            step();
    }
    void untilScene(int index) {
        while (engine.activeScene().buildIndex != index && engine.clock().time < 60)
            step();
    }
    lv::Transform& truck() const { return named("Truck")->transform(); }
    // Drives toward (x, z) until stop() holds; false when the time ran out first.
    template <class Stop> bool driveUntil(lv::Vec2 goal, float seconds, Stop stop) {
        for (int frame = 0; frame < static_cast<int>(seconds / Frame); ++frame) {
            if (stop()) return true;
            const lv::Vec2 at(truck().position().x, truck().position().z);
            if (glm::distance(at, goal) < 0.25f) return stop();
            if (!touching) {
                engine.input().pointerDown(StickBase);
                touching = true;
            } else {
                engine.input().pointerMove(StickBase + glm::normalize(goal - at) * 60.0f);
            }
            step();
        }
        return stop();
    }
    lv::Button& button(const std::string& name) const {
        lv::GameObject* o = named(name);
        EXPECT_NE(o, nullptr) << name;
        return *o->getComponent<lv::Button>();
    }

    std::shared_ptr<Sounds> sounds = std::make_shared<Sounds>();
    lv::audio::Mixer mixer;
    std::vector<float> mix;
    float quietest = 1; // the music's lowest gain under the effects
};

const lv::Vec2 Lanes[] = {{6, 5}, {3, 5}, {3, 2}, {6, 2}, {6, 0}, {3, 0}, {3, -2}, {6, -2}};

TEST(Feedback, EveryActionAnswersWithItsSoundAndMotion) {
    Played g([](lv::PrefsStore& p) { p.setInt("Money", 0); });
    EXPECT_TRUE(g.sounds->has("music_start")) << "the start screen's music";
    g.steps(0.5f);
    size_t mark = g.sounds->heard.size();
    ASSERT_TRUE(g.button("Play").click());
    EXPECT_TRUE(g.sounds->has("click", mark));
    EXPECT_TRUE(tweening("punch", "Play")) << "the press dips the button";
    g.untilScene(1);
    ASSERT_EQ(g.engine.activeScene().buildIndex, 1);
    EXPECT_TRUE(g.sounds->has("music_level"));
    Cutter& cutter = *Cutter::Instance;

    // A cut: its swish and clippings; a box: a thump and a pop; the load full: a chime, a pop, a buzz.
    mark = g.sounds->heard.size();
    bool boxPopped = false, fullPopped = false;
    int boxes = 0;
    for (const lv::Vec2 lane : Lanes) {
        g.driveUntil(lane, 10, [&] {
            if (cutter.grassBoxCount > boxes) {
                boxes = cutter.grassBoxCount;
                boxPopped = boxPopped || tweening("punch", cutter.grassBoxesList.back()->name);
            }
            if (!cutter.canCut) fullPopped = tweening("punch", cutter.overLoadBox->name);
            return !cutter.canCut;
        });
        if (!cutter.canCut) break;
    }
    ASSERT_FALSE(cutter.canCut) << "the drive did not fill the load";
    EXPECT_TRUE(g.sounds->has("grass_cut", mark));
    int clippings = 0;
    for (const lv::Ref<lv::ParticleSystem>& p : cutter.cuttingGrass)
        clippings += p->playCount();
    EXPECT_GT(clippings, 0);
    EXPECT_TRUE(g.sounds->has("box_made", mark));
    EXPECT_TRUE(boxPopped);
    EXPECT_TRUE(g.sounds->has("load_full", mark));
    EXPECT_TRUE(fullPopped);
    EXPECT_FALSE(lv::Vibration::history().empty());
    EXPECT_GT(g.named("EngineSound")->getComponent<lv::AudioSource>()->pitch(), 1.0f)
        << "the engine's note rises under a full push";

    // Handed over: the sale's bell, coins flying; each coin clinks and pops the counter; the last box
    // gone: the sale's chime and the meter's pop.
    const lv::Vec3 sell = g.engine.findWithTag("SellPoint").front()->transform().position();
    mark = g.sounds->heard.size();
    bool coinsFly = false, counterPops = false, meterPops = false;
    const auto watch = [&] {
        for (const lv::TweenInfo& t : lv::Tweens::list())
            coinsFly = coinsFly || (t.kind == "move" && t.target.starts_with("Coin"));
        counterPops = counterPops || tweening("punch", "MoneyText");
        meterPops = meterPops || tweening("punch", cutter.persentage->gameObject().name);
    };
    g.driveUntil({sell.x, sell.z}, 20, [&] {
        watch();
        return g.sounds->has("sale_done", mark);
    });
    g.release();
    for (int i = 0; i < 240; ++i) { // the last boxes reach the sell point, their coins the counter
        g.step();
        watch();
    }
    EXPECT_TRUE(g.sounds->has("sell", mark));
    EXPECT_TRUE(coinsFly);
    EXPECT_TRUE(g.sounds->has("coin_clink", mark));
    EXPECT_TRUE(counterPops);
    EXPECT_TRUE(g.sounds->has("sale_done", mark));
    EXPECT_TRUE(meterPops);

    // A purchase: the chime and sparks, the price button pulses, the step fills in over the slider.
    GameManager& game = *GameManager::Instance;
    game.LessCash(game.moneyCount);
    game.OpenUpgradePanel();
    g.step();
    lv::Button& capacity = g.button("Capacity");
    EXPECT_FALSE(capacity.interactable);
    mark = g.sounds->heard.size();
    ASSERT_TRUE(capacity.refuse());
    EXPECT_TRUE(g.sounds->has("refused", mark));
    EXPECT_TRUE(tweening("shake", "Capacity"));
    lv::GameObject* note = nullptr;
    for (lv::GameObject* o : g.engine.objects())
        if (o->name == "NotEnough" && o->activeInHierarchy()) note = o;
    ASSERT_NE(note, nullptr) << "a short note under the button";
    EXPECT_EQ(note->transform().find("Label")->gameObject().getComponent<lv::Text>()->text,
              "not enough coins");
    g.steps(1.5f);
    EXPECT_FALSE(note->activeSelf()) << "the note goes after a moment";

    game.PayCash(400);
    g.step();
    ASSERT_TRUE(capacity.interactable);
    mark = g.sounds->heard.size();
    ASSERT_TRUE(capacity.click());
    EXPECT_TRUE(g.sounds->has("click", mark));
    EXPECT_TRUE(g.sounds->has("upgrade", mark));
    EXPECT_TRUE(tweening("punch", "Capacity"));
    EXPECT_TRUE(tweening("value", "Fill"));
    EXPECT_GT(lv::Ref<lv::ParticleSystem>(g.named("UpgradeParticle")->getComponent<lv::ParticleSystem>())
                  ->playCount(),
              0);
    g.steps(0.2f);
    lv::Image* fill = nullptr;
    for (lv::GameObject* o : g.engine.objects())
        if (o->name == "Fill" && o->activeInHierarchy()) fill = o->getComponent<lv::Image>();
    ASSERT_NE(fill, nullptr);
    EXPECT_GT(fill->fillAmount(), 0.0f);
    EXPECT_LT(fill->fillAmount(), 0.1f + 1e-4f) << "one step of ten, filling in";
    game.CloseUpgradePanel();

    // The win: a fanfare, confetti over the panel, the earnings counted up.
    mark = g.sounds->heard.size();
    game.PayCash(GameManager::WinThreshold);
    g.steps(0.3f + 0.3f);
    WinCelebration& party = *g.named("WinPanel")->getComponent<WinCelebration>();
    EXPECT_TRUE(g.sounds->has("win", mark));
    EXPECT_GT(party.confetti->particles().size(), 40u);
    EXPECT_TRUE(party.pieces.front()->gameObject().activeInHierarchy());
    EXPECT_GT(party.shown(), 0);
    EXPECT_LT(party.shown(), game.tempMoneyCount) << "still counting";
    g.steps(WinCelebration::CountTime);
    EXPECT_EQ(party.earnings->text, fmt::format("+{}", game.tempMoneyCount));
}

TEST(Feedback, TheWaterSplashesAndTheShopAnswersASkinBoughtAndChosen) {
    Played g([](lv::PrefsStore& p) { p.setInt("Money", 5000); });
    g.untilScene(1);
    size_t mark = g.sounds->heard.size();
    Cutter::Instance->onContactStart(*g.engine.findWithTag("Water").front());
    EXPECT_TRUE(g.sounds->has("splash", mark));
    EXPECT_GT(Cutter::Instance->splash->particles().size(), 0u);

    g.load(2);
    RingSelection& shop = *RingSelection::Instance;
    mark = g.sounds->heard.size();
    shop.OnClickLock(*g.named("3"));
    EXPECT_TRUE(g.sounds->has("skin_bought", mark));
    EXPECT_TRUE(g.sounds->has("skin_select", mark));
    EXPECT_TRUE(shop.boughtSparks->isPlaying());
    EXPECT_TRUE(tweening("punch", "Border"));

    // Every shown button of the shop dips and clicks once when pressed.
    std::vector<lv::Button*> shown;
    for (lv::Button* b : g.engine.findObjectsOfType<lv::Button>())
        if (b->interactable && b->gameObject().activeInHierarchy()) shown.push_back(b);
    ASSERT_GT(shown.size(), 10u);
    // One source plays one clip once a frame, so each press gets a frame of its own; the presses that
    // leave the shop come last, each from a shop loaded anew.
    const std::set<std::string> leaving = {"NextLeve", "back", "PlayGame"};
    std::vector<std::string> leavers;
    for (lv::Button* b : shown) {
        const std::string name = b->gameObject().name;
        if (leaving.count(name)) {
            leavers.push_back(name);
            continue;
        }
        SCOPED_TRACE(name);
        mark = g.sounds->heard.size();
        EXPECT_TRUE(b->click());
        EXPECT_EQ(g.sounds->count("click", mark), 1);
        EXPECT_TRUE(tweening("punch", name));
        g.step();
    }
    EXPECT_EQ(leavers.size(), leaving.size());
    for (const std::string& name : leavers) {
        SCOPED_TRACE(name);
        g.load(2);
        g.step();
        mark = g.sounds->heard.size();
        EXPECT_TRUE(g.named(name.c_str())->getComponent<lv::Button>()->click());
        EXPECT_EQ(g.sounds->count("click", mark), 1);
        EXPECT_TRUE(tweening("punch", name));
    }
}

// The mix of a start screen, a load cut and sold: centred, without clicks where voices start and
// stop, never clipping, with the music under it.
TEST(Feedback, TheMixIsCleanAndTheMusicPlays) {
    Played g;
    g.steps(1.0f);
    const size_t startEnd = g.mix.size();
    g.untilScene(1);
    Cutter& cutter = *Cutter::Instance;
    for (const lv::Vec2 lane : Lanes)
        if (g.driveUntil(lane, 10, [&] { return !cutter.canCut; })) break;
    const lv::Vec3 sell = g.engine.findWithTag("SellPoint").front()->transform().position();
    const size_t sold = g.sounds->heard.size();
    g.driveUntil({sell.x, sell.z}, 20, [&] { return g.sounds->has("sale_done", sold); });
    g.release();
    g.steps(2.0f);
    ASSERT_TRUE(g.sounds->has("sale_done", sold));

    const std::vector<float>& x = g.mix;
    double sum = 0, peak = 0;
    for (float v : x) {
        sum += v;
        peak = std::max(peak, static_cast<double>(std::abs(v)));
    }
    EXPECT_LT(std::abs(sum / static_cast<double>(x.size())), 0.001);
    EXPECT_LE(peak, 0.9 + 1e-4);
    EXPECT_LT(g.quietest, 0.8f) << "the music bows under the effects";

    // The music on the start screen: about -30 dBFS or louder.
    double energy = 0;
    for (size_t i = startEnd / 2; i < startEnd; ++i)
        energy += x[i] * x[i];
    EXPECT_GT(std::sqrt(energy / static_cast<double>(startEnd / 2)), 0.02);

    // At every voice's start and stop the step between samples is no larger than the sound's own
    // steps just before and after it: no click.
    const std::vector<long long> edges = g.mixer.edges();
    ASSERT_GT(edges.size(), 50u);
    const auto step = [&](long long i) {
        return std::abs(x[static_cast<size_t>(i)] - x[static_cast<size_t>(i - 1)]);
    };
    float worst = 0;
    for (long long e : edges) {
        if (e < 48 || e + 48 >= static_cast<long long>(x.size())) continue;
        float at = 0, around = 0;
        for (long long i = e - 2; i < e + 3; ++i)
            at = std::max(at, step(i));
        for (long long i = 8; i < 48; ++i)
            around = std::max({around, step(e - i), step(e + i)});
        worst = std::max(worst, at - around);
    }
    EXPECT_LT(worst, 0.02f);
}

// Many voices at once are held under the ceiling; the mowing swish keeps most of its energy under
// 4 kHz.
TEST(Feedback, ManyVoicesNeverClipAndTheSwishSitsUnderFourKilohertz) {
    scenes::sounds::registerSounds(); // the game hands its sounds down at start
    lv::audio::Mixer mixer;
    for (int i = 0; i < 40; ++i)
        mixer.play(i % 2 ? "sell" : "win");
    std::vector<float> out(lv::audio::SampleRate);
    mixer.mix(out.data(), static_cast<int>(out.size()));
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 0.9f + 1e-4f);
    EXPECT_GT(peak, 0.5f);

    const std::vector<float> swish = scenes::sounds::synthesise("grass_cut");
    const size_t n = 4096;
    double low = 0, all = 0;
    for (size_t k = 1; k < n / 2; ++k) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * static_cast<double>(k * i) / n;
            re += swish[i] * std::cos(a);
            im -= swish[i] * std::sin(a);
        }
        const double p = re * re + im * im;
        all += p;
        if (static_cast<double>(k) * lv::audio::SampleRate / n < 4000) low += p;
    }
    EXPECT_GT(low / all, 0.8);
}

} // namespace
