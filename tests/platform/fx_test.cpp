// Particle systems and audio sources (suite Fx).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/core.h"
#include "platform/fx/fx.h"

using namespace lv;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// The settings a test gives; the rest keep the system's defaults.
struct SystemSettings {
    // An empty optional means not given, so a test can ask for a real zero, such as no burst or no
    // gravity. Designated initializers must follow the declaration order, so reordering these
    // fields breaks the calls to makeSystem.
    std::optional<int> burstCount{};
    std::optional<float> emissionRate{}, startSpeed{}, gravity{}, spreadAngle{}, duration{}, lifetime{};
    std::optional<bool> loop{};
    std::optional<int> maxParticles{};
};

// Fixture with a new engine for each test. The particle tests mostly get their system from
// makeSystem, while the tests about waking, copying and seeding build their own, because they need
// the component before its first frame or in another engine.
struct Fx : ::testing::Test {
    Engine engine;
    void TearDown() override {
        // Listening and the time scale are set through static calls, so a test that changes them,
        // or stops early at a failed ASSERT, could otherwise pass them on to the next test.
        Audio::setListening(false);
        Time::setTimeScale(1);
    }
    // Adds the component, runs one frame, then overwrites just the settings given. The frame comes
    // before the caller's play(), so the first frame the caller runs is also the first that
    // updates the system and frame counts need no offset.
    ParticleSystem& makeSystem(const SystemSettings& s = {}) {
        ParticleSystem& ps = engine.createObject("Fx").addComponent<ParticleSystem>();
        engine.step(); // started, so it updates from the next frame
        // A setting not given is assigned its own current value, which keeps the component's
        // default.
        ps.burstCount = s.burstCount.value_or(ps.burstCount);
        ps.emissionRate = s.emissionRate.value_or(ps.emissionRate);
        ps.startSpeed = s.startSpeed.value_or(ps.startSpeed);
        ps.gravity = s.gravity.value_or(ps.gravity);
        ps.spreadAngle = s.spreadAngle.value_or(ps.spreadAngle);
        ps.duration = s.duration.value_or(ps.duration);
        ps.lifetime = s.lifetime.value_or(ps.lifetime);
        ps.loop = s.loop.value_or(ps.loop);
        ps.maxParticles = s.maxParticles.value_or(ps.maxParticles);
        return ps;
    }
    // The result is in degrees, the unit of spreadAngle, so the two can be compared directly.
    static float angleBetween(Vec3 a, Vec3 b) { return math::angle(a, b); }
};

} // namespace

// ---------------------------------------------------------------- particles

TEST_F(Fx, PlayEmitsTheBurstAtTheObjectsWorldPositionAndCountsPlays) {
    GameObject& parent = engine.createObject("Parent");
    parent.transform().setPosition({10, 0, 0});
    GameObject& child = engine.createObject("Child", &parent);
    // Neither object is rotated or scaled, so the world position is the plain sum (10, 0, 0) + (0,
    // 2, 3) = (10, 2, 3). Using the local position alone would give (0, 2, 3).
    child.transform().setLocalPosition({0, 2, 3});
    ParticleSystem& ps = child.addComponent<ParticleSystem>();
    ps.burstCount = 7;
    ps.startColor = {0.2f, 0.4f, 0.6f, 1};
    ps.startSize = 0.3f;
    ps.lifetime = 1.5f;
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_FALSE(ps.isAlive());

    // No frame runs in this test, so the burst must come from play() itself. That is also why the
    // ages are exactly 0 and the positions have not moved yet.
    ps.play();
    EXPECT_TRUE(ps.isPlaying());
    EXPECT_EQ(ps.playCount(), 1);
    ASSERT_EQ(ps.particles().size(), 7u);
    for (const auto& p : ps.particles()) {
        EXPECT_EQ(p.position, Vec3(10, 2, 3));
        EXPECT_NEAR(glm::length(p.velocity), ps.startSpeed, 1e-4f);
        EXPECT_EQ(p.color, ps.startColor);
        EXPECT_EQ(p.size, 0.3f);
        EXPECT_EQ(p.age, 0.0f);
        EXPECT_EQ(p.lifetime, 1.5f);
    }
}

TEST_F(Fx, DirectionsLieInTheConeAroundTheObjectsUpOrForward) {
    ParticleSystem& ps = makeSystem();
    ps.transform().setRotation(math::euler(0, 0, 90)); // up now points along -x
    // With the object turned, its own up is 90 degrees away from the world's up, so a cone built
    // on the wrong axis misses the 20 degree limit by far.
    const Vec3 up = ps.transform().up();
    ASSERT_NEAR(up.x, -1, 1e-5f);
    ps.burstCount = 200;
    ps.spreadAngle = 20;
    ps.play();
    float widest = 0;
    for (const auto& p : ps.particles()) {
        float a = angleBetween(p.velocity, up);
        // The angle is measured from the axis, so spreadAngle is half the cone's opening: 20
        // allows directions across 40 degrees.
        EXPECT_LE(a, 20.0f + 0.01f);
        widest = std::max(widest, a);
    }
    EXPECT_GT(widest, 10.0f) << "the spread fills the cone";

    // A new play keeps the particles of the old one, and those still fly along -x. Left in place
    // they would fail the checks around the new axis.
    ps.clear();
    ps.emitAxis = ParticleSystem::EmitAxis::Forward;
    ps.transform().setRotation(math::lookRotation(math::Up)); // forward points up, as clippings do
    ps.play();
    for (const auto& p : ps.particles())
        EXPECT_LE(angleBetween(p.velocity, math::Up), 20.0f + 0.01f);

    ps.clear();
    ps.spreadAngle = 0;
    ps.play();
    // An angle taken from a float cosine is coarse near zero: a cosine 6e-8 below 1 already reads
    // as about 0.02 degrees, so the limit cannot be zero.
    for (const auto& p : ps.particles())
        EXPECT_LT(angleBetween(p.velocity, math::Up), 0.05f);
}

TEST_F(Fx, ParticlesAgeFallUnderGravityAndDieAfterTheirLifetime) {
    // No spread makes the motion purely vertical, so it can be checked against a sum by hand. The
    // duration is not given, and the checks on isPlaying below rest on its default of 0.3 s.
    ParticleSystem& ps =
        makeSystem({.burstCount = 3, .startSpeed = 2, .gravity = 4, .spreadAngle = 0, .lifetime = 0.5f});
    ps.play();
    engine.run(10);
    ASSERT_EQ(ps.particles().size(), 3u);
    const auto& p = ps.particles().front();
    EXPECT_NEAR(p.age, 10 * kDt, 1e-5f);
    EXPECT_NEAR(p.velocity.y, 2 - 4 * 10 * kDt, 1e-4f);
    // Semi-implicit steps: y = sum over k of (v0 - g k dt) dt.
    float y = 0;
    // k starts at 1 because gravity changes the velocity before the position moves. The sum is
    // 20/60 - 4 * 55/3600 = 0.2722; moving first would give 0.2833, well outside the tolerance.
    for (int k = 1; k <= 10; ++k)
        y += (2 - 4 * k * kDt) * kDt;
    EXPECT_NEAR(p.position.y, y, 1e-4f);
    EXPECT_TRUE(ps.isPlaying()) << "0.3 s of emission";
    engine.run(8);
    EXPECT_FALSE(ps.isPlaying()) << "18 frames: the 0.3 s of emission have passed";
    // isPlaying covers emission and isAlive also covers particles still living, so the two part
    // here: emission ended at 0.3 s, the particles last until 0.5 s.
    EXPECT_TRUE(ps.isAlive());

    engine.run(11); // 29 frames: 0.483 s
    EXPECT_EQ(ps.particles().size(), 3u);
    // Thirty float additions of 1/60 need not give exactly 0.5, yet the particles must be gone in
    // this very frame and not one later.
    engine.step(); // 30 frames: 0.5 s
    EXPECT_TRUE(ps.particles().empty());
    EXPECT_FALSE(ps.isAlive());
}

TEST_F(Fx, ParticlesStayInWorldSpaceWhenTheObjectMoves) {
    // Speed and gravity are zero, so the only thing that could shift the particle is following the
    // object.
    ParticleSystem& ps = makeSystem({.burstCount = 1, .startSpeed = 0, .gravity = 0, .lifetime = 10});
    ps.play();
    ps.transform().setPosition({5, 5, 5});
    engine.run(3);
    EXPECT_EQ(ps.particles().front().position, Vec3(0));
}

TEST_F(Fx, EmissionRateRunsOverTheDurationThenPlayingEnds) {
    // At 60 per second and 60 frames per second one particle comes per frame. The lifetime
    // outlasts the test, so the size is the number emitted so far.
    ParticleSystem& ps = makeSystem({.burstCount = 0, .emissionRate = 60, .duration = 0.5f, .lifetime = 5});
    ps.play();
    EXPECT_TRUE(ps.particles().empty());
    engine.run(10);
    EXPECT_EQ(ps.particles().size(), 10u);
    EXPECT_TRUE(ps.isPlaying());
    engine.run(19);
    EXPECT_TRUE(ps.isPlaying());
    // The frame that ends the duration still emits its particle, hence 30 and not 29.
    engine.step(); // 30 frames = 0.5 s
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_EQ(ps.particles().size(), 30u);
    engine.run(10);
    EXPECT_EQ(ps.particles().size(), 30u) << "no emission after the duration";
}

TEST_F(Fx, EmissionFollowsScaledTime) {
    ParticleSystem& ps = makeSystem({.burstCount = 0, .emissionRate = 60, .duration = 1, .lifetime = 5});
    ps.play();
    // A zero scale must hold back the duration as well as the emission, so the system is still
    // playing after ten frames.
    Time::setTimeScale(0);
    engine.run(10);
    EXPECT_TRUE(ps.particles().empty());
    EXPECT_TRUE(ps.isPlaying());
    Time::setTimeScale(0.5f);
    // Twelve frames at half speed are 0.1 s of game time, and 60 per second over 0.1 s gives 6
    // particles.
    engine.run(12);
    EXPECT_EQ(ps.particles().size(), 6u);
}

TEST_F(Fx, LoopingKeepsPlayingAndBurstsEveryCycleUntilStopped) {
    ParticleSystem& ps = makeSystem({.burstCount = 2, .duration = 0.25f, .lifetime = 100, .loop = true});
    ps.play();
    EXPECT_EQ(ps.particles().size(), 2u);
    // A cycle is 15 frames, so bursts fall at the start and at frames 15, 30, 45 and 60: five
    // bursts of 2 make 10. The burst that opens the fifth cycle is already counted, and the
    // default emission rate must add nothing.
    engine.run(60); // four cycles
    EXPECT_TRUE(ps.isPlaying());
    EXPECT_EQ(ps.particles().size(), 10u);
    ps.stop();
    EXPECT_FALSE(ps.isPlaying());
    engine.run(60);
    EXPECT_EQ(ps.particles().size(), 10u) << "live particles finish their lives";
    EXPECT_TRUE(ps.isAlive());
}

TEST_F(Fx, StopThenPlayRestartsABurstAndPlayWhilePlayingRestartsTheDuration) {
    ParticleSystem& ps = makeSystem({.burstCount = 4, .duration = 0.3f, .lifetime = 10});
    ps.play();
    engine.run(12); // 0.2 s
    ps.stop();
    ps.play();
    EXPECT_EQ(ps.playCount(), 2);
    EXPECT_EQ(ps.particles().size(), 8u) << "particles of the earlier play keep living";
    // Counted from the first play this would be frame 29 of an 18-frame duration and emission
    // would be over. Counted from the second it is frame 17, one short of the end.
    engine.run(17);
    EXPECT_TRUE(ps.isPlaying()) << "0.3 s counted from the second play";
    engine.step();
    EXPECT_FALSE(ps.isPlaying());

    ps.play();
    engine.run(12);
    ps.play(); // while playing
    engine.run(17);
    EXPECT_TRUE(ps.isPlaying());
    engine.step();
    EXPECT_FALSE(ps.isPlaying());
}

TEST_F(Fx, ClearRemovesParticlesAndMaxParticlesCaps) {
    ParticleSystem& ps = makeSystem({.burstCount = 50, .maxParticles = 30});
    ps.play();
    EXPECT_EQ(ps.particles().size(), 30u);
    // The cap applies to the living total, not to one burst, so a play on a full system adds
    // nothing.
    ps.play();
    EXPECT_EQ(ps.particles().size(), 30u);
    ps.clear();
    EXPECT_TRUE(ps.particles().empty());
    EXPECT_TRUE(ps.isPlaying()) << "clear leaves emission alone";
}

TEST_F(Fx, PlayOnAwakePlaysWhenTheObjectFirstWakes) {
    GameObject& t = engine.createObject("Hidden");
    // The object is inactive before the component is added, which leaves time to set playOnAwake
    // before the component wakes.
    t.setActive(false);
    ParticleSystem& ps = t.addComponent<ParticleSystem>();
    ps.playOnAwake = true;
    EXPECT_EQ(ps.playCount(), 0);
    t.setActive(true);
    EXPECT_EQ(ps.playCount(), 1);
    EXPECT_EQ(ps.particles().size(), static_cast<size_t>(ps.burstCount));
}

TEST_F(Fx, SpreadIsRepeatableFromTheEnginesSeed) {
    auto run = [](std::uint64_t seed) {
        Engine::Settings settings;
        settings.seed = seed;
        Engine e(settings);
        ParticleSystem& ps = e.createObject("Fx").addComponent<ParticleSystem>();
        ps.burstCount = 5;
        ps.play();
        // The burst starts with every particle at the same point, so the random directions show in
        // the positions only after some frames of movement.
        e.run(5);
        std::vector<Vec3> out;
        for (const auto& p : ps.particles())
            out.push_back(p.position);
        return out;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

TEST_F(Fx, ACopyKeepsTheSettingsAndStartsIdle) {
    GameObject& t = engine.createObject("Original");
    ParticleSystem& ps = t.addComponent<ParticleSystem>();
    ps.startColor = {1, 0, 0, 1};
    ps.loop = true;
    ps.burstCount = 3;
    ps.play();
    AudioSource& a = t.addComponent<AudioSource>();
    a.clip = {"clink", 1};
    a.volume = 0.3f;
    a.play();
    // The copy is made while both components are playing, so the checks can tell settings, which
    // are carried over, from running state, which is not.
    GameObject& copy = engine.instantiate(t);
    ParticleSystem* c = copy.getComponent<ParticleSystem>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->startColor, Vec4(1, 0, 0, 1));
    EXPECT_TRUE(c->loop);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_TRUE(c->particles().empty());
    EXPECT_EQ(c->playCount(), 0);
    c->play();
    EXPECT_EQ(c->particles().size(), 3u);
    EXPECT_EQ(ps.particles().size(), 3u) << "independent";
    AudioSource* ca = copy.getComponent<AudioSource>();
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(ca->clip.name, "clink");
    EXPECT_EQ(ca->volume, 0.3f);
    EXPECT_FALSE(ca->isPlaying());
    EXPECT_EQ(ca->playCount(), 0);
    EXPECT_TRUE(a.isPlaying());
}

// ---------------------------------------------------------------- audio

TEST_F(Fx, AudioPlaysForTheClipLengthOnUnscaledTime) {
    AudioSource& a = engine.createObject("Audio").addComponent<AudioSource>();
    a.clip = {"clink", 0.25f};
    engine.step();
    EXPECT_FALSE(a.isPlaying());
    a.play();
    EXPECT_TRUE(a.isPlaying());
    EXPECT_EQ(a.playCount(), 1);
    Time::setTimeScale(0); // game time stands still; the sound does not
    // At scale 0 no game time passes, so only a clock that ignores the scale can end the clip at
    // 15 frames.
    engine.run(14);
    EXPECT_TRUE(a.isPlaying());
    engine.step(); // 15 frames = 0.25 s
    EXPECT_FALSE(a.isPlaying());
}

TEST_F(Fx, AudioPlayRestartsFromTheStartAndStopEndsIt) {
    AudioSource& a = engine.createObject("Audio").addComponent<AudioSource>();
    a.clip = {"cut", 0.5f};
    a.play();
    engine.run(20);
    a.play();
    // In all 40 frames, or 0.67 s, have passed since the first play, more than the clip's 0.5 s.
    // Only 20 of them count after the restart.
    engine.run(20);
    EXPECT_TRUE(a.isPlaying()) << "0.5 s counted from the second play";
    a.stop();
    EXPECT_FALSE(a.isPlaying());
    EXPECT_EQ(a.playCount(), 2);
}

TEST_F(Fx, LoopingAudioPlaysUntilStopped) {
    AudioSource& a = engine.createObject("Audio").addComponent<AudioSource>();
    a.clip = {"engine", 0.1f};
    a.loop = true;
    a.play();
    // 600 frames are 10 s, a hundred times the clip's length.
    engine.run(600);
    EXPECT_TRUE(a.isPlaying());
    a.stop();
    EXPECT_FALSE(a.isPlaying());
}

TEST_F(Fx, PlayOneShotCountsAndLastsItsOwnClip) {
    AudioSource& a = engine.createObject("Audio").addComponent<AudioSource>();
    a.clip = {"main", 10};
    a.playOneShot({"click", 0.1f});
    EXPECT_EQ(a.playCount(), 1);
    EXPECT_TRUE(a.isPlaying());
    engine.run(6);
    EXPECT_FALSE(a.isPlaying()) << "the one-shot's length, not the source clip's";
    a.playOneShot({"click", 0.1f});
    a.stop();
    EXPECT_FALSE(a.isPlaying());
    EXPECT_EQ(a.playCount(), 2);
}

TEST_F(Fx, AudioCuesAreQueuedOnlyWhileListeningAndTakenOnce) {
    AudioSource& a = engine.createObject("Audio").addComponent<AudioSource>();
    a.clip = {"sale", 0.3f};
    a.volume = 0.5f;
    // Nobody listens yet, so this play leaves no cue. It must not turn up later either, or the
    // list below would hold four.
    a.play();
    EXPECT_TRUE(Audio::takeCues().empty());

    Audio::setListening(true);
    EXPECT_TRUE(Audio::listening());
    a.play();
    // The one-shot's own volume multiplies the source's: 0.5 * 0.5 = 0.25, which a float holds
    // exactly.
    a.playOneShot({"clink", 0.1f}, 0.5f);
    a.stop();
    std::vector<Audio::Cue> cues = Audio::takeCues();
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].kind, Audio::Cue::Kind::Play);
    EXPECT_EQ(cues[0].clip, "sale");
    EXPECT_EQ(cues[0].volume, 0.5f);
    EXPECT_FALSE(cues[0].loop);
    EXPECT_EQ(cues[0].source, &a);
    EXPECT_EQ(cues[1].kind, Audio::Cue::Kind::OneShot);
    EXPECT_EQ(cues[1].clip, "clink");
    EXPECT_EQ(cues[1].volume, 0.25f);
    EXPECT_EQ(cues[2].kind, Audio::Cue::Kind::Stop);
    EXPECT_EQ(cues[2].source, &a);
    EXPECT_TRUE(Audio::takeCues().empty());

    a.play();
    Audio::setListening(false);
    EXPECT_TRUE(Audio::takeCues().empty()) << "cues of a listener that left are dropped";
}

TEST_F(Fx, DisablingOrDestroyingASourceStopsIt) {
    GameObject& o = engine.createObject("Audio");
    AudioSource& a = o.addComponent<AudioSource>();
    a.clip = {"engine", 1};
    a.loop = true;
    Audio::setListening(true);
    a.play();
    o.setActive(false);
    EXPECT_FALSE(a.isPlaying());
    o.setActive(true);
    EXPECT_FALSE(a.isPlaying());
    // Plays again so that destruction has something to stop. The cues queued so far are then
    // thrown away, so the one left at the end can only come from the destruction.
    a.play();
    (void)Audio::takeCues();
    engine.destroy(o);
    // After this frame the reference a may no longer be valid, so the checks read just the cue's
    // kind.
    engine.step();
    std::vector<Audio::Cue> cues = Audio::takeCues();
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].kind, Audio::Cue::Kind::Stop) << "the mixer hears the loop end";
}

TEST_F(Fx, AudioPlayOnAwake) {
    GameObject& o = engine.createObject("Audio");
    o.setActive(false);
    AudioSource& a = o.addComponent<AudioSource>();
    a.playOnAwake = true;
    a.clip = {"music", 1};
    o.setActive(true);
    EXPECT_TRUE(a.isPlaying());
    EXPECT_EQ(a.playCount(), 1);
}

// Which clips the engine's sources have played in its current frame: any source, a play or a
// one-shot; the next frame, and another engine, start with none.
TEST_F(Fx, PlayedThisFrameNamesTheClipsOfAnySourceUntilTheFrameEnds) {
    AudioSource& a = engine.createObject("A").addComponent<AudioSource>();
    AudioSource& b = engine.createObject("B").addComponent<AudioSource>();
    b.clip = {"sale", 0.3f};
    engine.step();
    EXPECT_FALSE(AudioSource::playedThisFrame("click"));
    a.playOneShot({"click", 0.05f});
    b.play();
    for (const char* clip : {"click", "sale"})
        EXPECT_TRUE(AudioSource::playedThisFrame(clip)) << clip;
    EXPECT_FALSE(AudioSource::playedThisFrame("clink"));
    engine.step();
    EXPECT_FALSE(AudioSource::playedThisFrame("click")) << "a new frame";
    a.playOneShot({"click", 0.05f});
    {
        // Bringing the second engine to the same frame number shows that a frame number alone does
        // not identify a play. When this engine is destroyed the first is current again, with its
        // plays of the frame intact.
        Engine other;                                           // the current engine while it lives
        other.run(static_cast<int>(engine.clock().frameCount)); // at the same frame
        EXPECT_FALSE(AudioSource::playedThisFrame("click"));
    }
    EXPECT_TRUE(AudioSource::playedThisFrame("click"));
}
