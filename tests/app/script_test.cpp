/*
 * Tests the script language from parsing through to its effect on a running game. Text goes
 * through app::parseScript into commands, and app::runScript plays them into a Session, which
 * steps an Engine holding a small scene made here. That scene reports what it receives by logging,
 * and a trap turns logs and events into a list the tests search, often by frame number. The same
 * path checks recordings: input written to a file during one run is played as a script in a fresh
 * fixture and must give equal events. Preferences, sinks and actions are registered globally, so
 * one Fixture must be gone before the next is built.
 */
#include "app/script.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/event_output.h"
#include "app/session.h"
#include "platform/core/actions.h"
#include "platform/core/events.h"
#include "platform/prefs/prefs.h"
#include "platform/sdk/sdk.h"
#include "platform/ui/top_layer.h"
#include "platform/ui/ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

namespace {

using Json = nlohmann::ordered_json;

// Drives its object like the level's stick: a push away from the touch point moves it at full speed
// that way (screen x to world x, screen y to world z). Logs its input.
class FingerCar : public lv::Behaviour<FingerCar> {
public:
    // World units per second. The drive-to tests work out their expected times and distances from
    // it.
    static constexpr float Speed = 2;

    // One branch runs per frame. The frame of the press just stores the touch point and the frame
    // of the release just logs, so the car moves only in the held frames between them.
    void update() override {
        if (lv::Input::pointerWentDown()) {
            touchedAt = lv::Input::pointerPosition();
            lv::Log::info("touch down");
        } else if (lv::Input::pointerHeld()) {
            lv::Vec2 push = lv::Input::pointerPosition() - touchedAt;
            // A finger that has not moved gives a zero vector, which cannot be normalised without
            // producing NaN.
            if (glm::length(push) > 0) {
                // Normalising first makes the speed independent of how far the finger was pushed:
                // at 1/60 s a frame each held frame moves the car 2/60 of a unit.
                push = glm::normalize(push) * Speed * lv::Time::deltaTime();
                transform().translate({push.x, 0, push.y}, lv::Space::World);
            }
        } else if (lv::Input::pointerWentUp()) {
            lv::Log::info("touch up");
        }
        for (lv::Key key : {lv::Key::P, lv::Key::R})
            if (lv::Input::keyWentDown(key)) lv::Log::info("key " + std::string(lv::keyName(key)));
    }

private:
    lv::Vec2 touchedAt{0};
};

// A tiny scene: the car, three buttons, a label, a slider, two images, two panels and a marker.
void buildFixture(lv::Scene& scene) {
    // drive-to looks for an active object with the tag "Truck", not for this name.
    lv::GameObject& car = scene.create("Car");
    car.tag = "Truck";
    car.addComponent<FingerCar>();

    // The listener keeps the bare name pointer, which is fine for the string literals passed
    // below; a temporary string's pointer would dangle by the time of the click.
    auto button = [&](const char* name, bool interactable, bool active) {
        lv::GameObject& o = scene.create(name);
        lv::Button& b = o.addComponent<lv::Button>();
        b.interactable = interactable;
        b.onClick.addListener([name] { lv::Log::info(std::string("clicked ") + name); });
        o.setActive(active);
    };
    // One button that can be pressed and one for each reason a press is refused.
    button("Go", true, true);
    button("Locked", false, true);
    button("Hidden", true, false);

    scene.create("Label").addComponent<lv::Text>().text = "Level 7";
    lv::Slider& meter = scene.create("Meter").addComponent<lv::Slider>();
    meter.setMaxValue(10);
    meter.setValue(3);
    // Filled, so the dump reports its amount. "Plain" below is not filled and must be missing from
    // the dump.
    lv::Image& fill = scene.create("Fill").addComponent<lv::Image>();
    fill.filled = true;
    fill.setFillAmount(0.25f);
    scene.create("Plain").addComponent<lv::Image>();
    scene.create("Menu").addComponent<lv::Panel>();
    // An inactive panel: the dump leaves it out, yet the object command still finds it by name.
    lv::GameObject& closed = scene.create("Closed");
    closed.addComponent<lv::Panel>();
    closed.setActive(false);
    lv::GameObject& marker = scene.create("Marker");
    marker.tag = "Spot";
    marker.transform().setPosition({1, 2, 3});
}

// Collects every event while alive; log lines become events too.
class EventTrap : public lv::EventSink {
public:
    void write(const Json& event) override { events.push_back(event); }
    // Returns copies in order of arrival, so the result stays valid while further events come in.
    std::vector<Json> of(const std::string& kind) const {
        std::vector<Json> out;
        for (const Json& e : events)
            if (e["kind"] == kind) out.push_back(e);
        return out;
    }
    bool logged(const std::string& text) const {
        for (const Json& e : of("log"))
            if (e["text"] == text) return true;
        return false;
    }
    std::vector<Json> events;
};

// An engine with the fixture loaded, its events trapped and a store holding two keys.
struct Fixture {
    // The store and the sinks go in before the scene loads, so nothing logged while loading is
    // lost. The one step at the end puts every test at frame 1, time 1/60 s, before its script
    // starts.
    Fixture() {
        store->setInt("LevelNo", 7);
        store->setString("CapacityFull", "True");
        lv::Prefs::setCurrent(store.get());
        lv::Events::addSink(trap);
        lv::Log::addSink(logToEvents);
        engine.sceneList().add("Fixture", buildFixture);
        engine.loadScene(0);
        session.step();
    }
    // These registrations are global and would outlive the fixture. Prefs holds a bare pointer to
    // the store, so it is cleared here, before the members are destroyed.
    ~Fixture() {
        lv::Log::removeSink(logToEvents);
        lv::Events::removeSink(trap);
        lv::Prefs::setCurrent(nullptr);
    }
    // Returns the parse error or the run's error, and an empty string on success. Nothing runs if
    // any line fails to parse. Repeated calls go on in the same session, with the frame count,
    // input and scene left by the last one.
    std::string run(const std::string& text) {
        app::ScriptParse parsed = app::parseScript(text);
        if (!parsed.error.empty()) return parsed.error;
        return app::runScript(session, parsed.commands);
    }
    lv::Vec3 car() { return engine.find("Car")->transform().position(); }

    // The order of the members matters: they are destroyed from the last up, so the session goes
    // before the engine it refers to, and the engine before the store.
    std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::inMemory();
    std::shared_ptr<EventTrap> trap = std::make_shared<EventTrap>();
    std::shared_ptr<app::EventLogSink> logToEvents = std::make_shared<app::EventLogSink>();
    lv::Engine engine;
    app::Session session{engine};
};

// Defines an action for each kind of argument. An action returns an empty string when it worked or
// the reason it refused, which the runner reports after the action's name. Several tests call this
// in one process, so the same names are defined again.
void defineFixtureActions() {
    using Kind = lv::ActionArg::Kind;
    lv::Actions::define("Fixture.count", Kind::None, [](const lv::ActionArg&) {
        lv::Log::info("counted");
        return std::string();
    });
    lv::Actions::define("Fixture.add", Kind::Number, [](const lv::ActionArg& a) {
        // The f format prints six decimals, so 2.5 is logged as "add 2.500000".
        lv::Log::info(fmt::format("add {:f}", a.number));
        return std::string();
    });
    lv::Actions::define("Fixture.say", Kind::Text, [](const lv::ActionArg& a) {
        lv::Log::info("say " + a.text);
        return std::string();
    });
    lv::Actions::define("Fixture.pick", Kind::Object, [](const lv::ActionArg& a) {
        // The object is used without a check because the runner reports an unknown name before it
        // calls the action.
        lv::Log::info("pick " + a.object->name);
        return std::string();
    });
    lv::Actions::define("Fixture.refuse", Kind::None,
                        [](const lv::ActionArg&) { return std::string("not now"); });
}

TEST(Script, ParseErrorsNameTheLine) {
    // Must come before parsing: the parser checks a call's argument against the kind its action
    // was defined with, so "call Fixture.add ten" already fails there.
    defineFixtureActions();
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"jump", "script:1: unknown command \"jump\""},
        {"# a comment\n\nwait", "script:3: wait takes a number of seconds from 0 to 1000000"},
        {"wait -1", "script:1: wait takes a number of seconds from 0 to 1000000"},
        {"wait 1s", "script:1: wait takes a number of seconds from 0 to 1000000"},
        {"wait inf", "script:1: wait takes a number of seconds from 0 to 1000000"},
        {"wait 1e300", "script:1: wait takes a number of seconds from 0 to 1000000"},
        {"frames 1.5", "script:1: frames takes a whole number from 0 to 1000000000"},
        {"frames 2 3", "script:1: frames takes a whole number from 0 to 1000000000"},
        {"frames 99999999999999999999", "script:1: frames takes a whole number from 0 to 1000000000"},
        {"dump\ntouch down 10", "script:2: touch down takes X Y in pixels, each within 1000000"},
        {"touch move x 1", "script:1: touch move takes X Y in pixels, each within 1000000"},
        {"touch move 1 1e39", "script:1: touch move takes X Y in pixels, each within 1000000"},
        {"touch up 3", "script:1: touch up takes no more arguments"},
        {"touch sideways", "script:1: touch takes down X Y, move X Y or up"},
        {"key down", "script:1: key takes down NAME or up NAME"},
        {"key press P", "script:1: key takes down NAME or up NAME"},
        {"key down Banana", "script:1: unknown key \"Banana\""},
        {"pad", "script:1: pad takes connect, disconnect, stick X Y or button NAME down|up"},
        {"pad connect 2", "script:1: pad connect takes no more arguments"},
        {"pad stick 0.5", "script:1: pad stick takes X Y, each from -1 to 1"},
        {"pad stick 1.5 0", "script:1: pad stick takes X Y, each from -1 to 1"},
        {"pad stick 0 nan", "script:1: pad stick takes X Y, each from -1 to 1"},
        {"pad button A", "script:1: pad button takes NAME down or NAME up"},
        {"pad button X down", "script:1: unknown pad button \"X\" (A, B, Start, Up, Down, Left, Right)"},
        {"wait 1\n\x01go", "script:2: unknown command \"\\x01go\""},
        {"press", "script:1: press takes the name of a button"},
        {"call", "script:1: call takes Class.operation and an optional argument"},
        {"call NoDot", "script:1: call takes Class.operation and an optional argument"},
        {"call Fixture.add ten", "script:1: Fixture.add takes a number"},
        {"call Fixture.count 3", "script:1: Fixture.count takes no argument"},
        {"call Fixture.pick", "script:1: Fixture.pick takes the name of a scene object"},
        {"drive-to 1", "script:1: drive-to takes X Z in world units, each within 1000000"},
        {"drive-to nan 1", "script:1: drive-to takes X Z in world units, each within 1000000"},
        {"dump all", "script:1: dump takes no argument"},
        {"object", "script:1: object takes the name of an object"},
        {"tagged   # only a comment", "script:1: tagged takes a tag"},
    };
    for (const Case& c : cases) {
        app::ScriptParse parsed = app::parseScript(c.text);
        EXPECT_EQ(parsed.error, c.error) << c.text;
        // A failed parse hands back no commands at all, not even the good "dump" that comes before
        // a bad touch line.
        EXPECT_TRUE(parsed.commands.empty()) << c.text;
    }
}

// Lines and scripts have a size limit, and an error quotes a short, escaped excerpt of the line.
TEST(Script, LimitsAndShortExcerptsInErrors) {
    const std::string longLine(app::MaxScriptLine + 1, 'x');
    EXPECT_EQ(app::parseScript("wait 0\n" + longLine).error, "script:2: line longer than 4096 bytes");
    // The limit is inclusive and does not count the newline: a line of exactly 4096 spaces passes
    // as a blank one.
    EXPECT_EQ(app::parseScript(std::string(app::MaxScriptLine, ' ') + "\nwait 0").error, "");

    // Each of these bytes takes four characters when escaped, so quoting the whole word would need
    // over 12000. The size check below shows that the excerpt is cut.
    const std::string bad = "jump" + std::string(3000, '\x01');
    const std::string error = app::parseScript(bad).error;
    EXPECT_EQ(error.rfind("script:1: unknown command \"jump\\x01\\x01", 0), 0u) << error;
    EXPECT_LT(error.size(), 250u);
    EXPECT_EQ(error.find('\x01'), std::string::npos);

    lvtest::TempDir dir;
    std::string text;
    // The device never sends a newline or an end, so the limit must act while reading, not after
    // the file is loaded.
    EXPECT_EQ(app::readScript("/dev/zero", text), "script:1: line longer than 4096 bytes");
    EXPECT_TRUE(text.empty());
    const std::filesystem::path missing = dir / "absent.txt";
    EXPECT_EQ(app::readScript(missing.string(), text),
              "cannot read the script " + missing.string() + ": No such file or directory");
    EXPECT_EQ(app::readScript(dir.path().string(), text),
              "cannot read the script " + dir.path().string() + ": it is a folder");

    // Short lines, one byte past the size limit.
    const std::filesystem::path big = dir / "big.txt";
    {
        // Binary mode keeps each line at 1024 bytes on any platform. The loop's <= writes 32769
        // lines, one more than fit in 33554432 bytes. The enclosing block closes the stream, so
        // the data is on disk before it is read.
        std::ofstream out(big, std::ios::binary);
        const std::string lines = std::string(1023, ' ') + "\n";
        for (std::size_t written = 0; written <= app::MaxScriptBytes; written += lines.size())
            out << lines;
    }
    EXPECT_EQ(app::readScript(big.string(), text),
              "the script " + big.string() + " is longer than 33554432 bytes");
    // Cut to exactly the limit, the same file is accepted: the size limit is inclusive too.
    std::filesystem::resize_file(big, app::MaxScriptBytes);
    EXPECT_EQ(app::readScript(big.string(), text), "");
    EXPECT_EQ(text.size(), app::MaxScriptBytes);
}

TEST(Script, ABadLineStopsTheRunBeforeAnyFrame) {
    defineFixtureActions();
    Fixture f;
    const std::int64_t frame = f.session.frame();
    // The error is on the last line, yet the good press and wait before it must have no effect,
    // because the whole text is parsed before the first command runs.
    EXPECT_EQ(f.run("press Go\nwait 1\nframes x"),
              "script:3: frames takes a whole number from 0 to 1000000000");
    EXPECT_EQ(f.session.frame(), frame);
    EXPECT_FALSE(f.trap->logged("clicked Go"));
}

TEST(Script, ReadsNumbersNamesAndComments) {
    // Also covers leading spaces, a Windows line ending and a comment after a command.
    app::ScriptParse parsed = app::parseScript("  wait 0.5 # half a second\r\n"
                                               "\n"
                                               "frames 12\n"
                                               "touch down 10.5 -2\n"
                                               "key up Escape\n"
                                               "press Next Level\n"
                                               "call Cutter.IncreaseCapacity 1\n"
                                               "call Some.say \"two words\"\n"
                                               "drive-to 3 -4.25\n");
    ASSERT_EQ(parsed.error, "");
    // Nine lines, one of them blank, make eight commands.
    ASSERT_EQ(parsed.commands.size(), 8u);
    using Kind = app::ScriptCommand::Kind;
    const auto& c = parsed.commands;
    EXPECT_EQ(c[0].kind, Kind::Wait);
    EXPECT_DOUBLE_EQ(c[0].x, 0.5);
    EXPECT_EQ(c[1].line, 3);
    EXPECT_EQ(c[1].count, 12);
    EXPECT_EQ(c[2].kind, Kind::TouchDown);
    EXPECT_DOUBLE_EQ(c[2].x, 10.5);
    EXPECT_DOUBLE_EQ(c[2].y, -2);
    EXPECT_EQ(c[3].key, lv::Key::Escape);
    // A press takes the rest of the line as the name, so names may hold spaces without quotes.
    EXPECT_EQ(c[4].name, "Next Level");
    EXPECT_EQ(c[5].name, "Cutter.IncreaseCapacity");
    EXPECT_EQ(c[5].argument, "1");
    // Quotes around an argument are removed.
    EXPECT_EQ(c[6].argument, "two words");
    EXPECT_EQ(c[7].kind, Kind::DriveTo);
    // The world Z of drive-to is kept in the command's y.
    EXPECT_DOUBLE_EQ(c[7].y, -4.25);
}

// Numbers at the edges of what each command takes, and a plus sign before a number.
TEST(Script, NumbersAtTheirLimitsAndWithAPlusSign) {
    using Kind = app::ScriptCommand::Kind;
    // One line and the whole command it must give. Fields a command does not use have to stay
    // zero, so each row compares all of them.
    struct Case {
        const char* line;
        Kind kind;
        double x, y;
        std::int64_t count;
    };
    const Case good[] = {
        {"wait 1000000", Kind::Wait, 1e6, 0, 0},
        {"wait 0", Kind::Wait, 0, 0, 0},
        {"wait +1", Kind::Wait, 1, 0, 0},
        {"touch down +10 +20", Kind::TouchDown, 10, 20, 0},
        {"touch move 1000000 -1000000", Kind::TouchMove, 1e6, -1e6, 0},
        {"frames 0", Kind::Frames, 0, 0, 0},
        {"frames 1000000000", Kind::Frames, 0, 0, 1000000000},
        {"wait-scene 0", Kind::WaitScene, 0, 0, 0},
    };
    for (const Case& c : good) {
        SCOPED_TRACE(c.line);
        const app::ScriptParse parsed = app::parseScript(c.line);
        ASSERT_EQ(parsed.error, "");
        ASSERT_EQ(parsed.commands.size(), 1u);
        EXPECT_EQ(parsed.commands[0].kind, c.kind);
        EXPECT_EQ(parsed.commands[0].x, c.x);
        EXPECT_EQ(parsed.commands[0].y, c.y);
        EXPECT_EQ(parsed.commands[0].count, c.count);
    }
    // Values just past each limit. A float would round 1000000.01 to 1000000 and let it through,
    // so the check has to be made in double.
    const std::pair<const char*, const char*> bad[] = {
        {"wait 1000000.01", "script:1: wait takes a number of seconds from 0 to 1000000"},
        {"touch down 1000000.5 0", "script:1: touch down takes X Y in pixels, each within 1000000"},
        {"frames 1000000001", "script:1: frames takes a whole number from 0 to 1000000000"},
        {"frames -1", "script:1: frames takes a whole number from 0 to 1000000000"},
    };
    for (const auto& [line, error] : bad)
        EXPECT_EQ(app::parseScript(line).error, error) << line;
}

TEST(Script, InputReachesTheGameInTheNextFrame) {
    Fixture f;
    const std::int64_t start = f.session.frame();
    // Counted from start: two idle frames, P in frame 3, the touch in frame 4, thirty held frames
    // from 5 to 34, and the release in frame 35.
    ASSERT_EQ(f.run("frames 2\nkey down P\nframes 1\nkey up P\ntouch down 100 100\nframes 1\n"
                    "touch move 100 160\nwait 0.5\ntouch up\nframes 1\n"),
              "");
    // Frames from the start to the first log with this text, or -1 if it was never logged.
    auto frameOf = [&](const std::string& text) {
        for (const Json& e : f.trap->of("log"))
            if (e["text"] == text) return e["frame"].get<std::int64_t>() - start;
        return std::int64_t(-1);
    };
    EXPECT_EQ(frameOf("key P"), 3);
    EXPECT_EQ(frameOf("touch down"), 4);
    EXPECT_EQ(frameOf("touch up"), 35); // "wait 0.5" is 30 frames of 1/60 s
    // Thirty held frames at 2/60 of a unit each make 1 unit. The frames of the press and the
    // release add nothing.
    EXPECT_NEAR(f.car().z, 0.5f * FingerCar::Speed, 1e-4);
    EXPECT_NEAR(f.car().x, 0, 1e-6);
}

// The pad's commands need a connected pad; they are recorded as written and replay the same.
TEST(Script, PadCommandsNeedAPadAndAreRecordedAsWritten) {
    {
        Fixture f;
        EXPECT_EQ(f.run("pad stick 1 0"), "script:1: pad stick: no pad is connected (pad connect first)");
        EXPECT_EQ(f.run("pad button A down"),
                  "script:1: pad button: no pad is connected (pad connect first)");
        EXPECT_EQ(f.run("pad connect\npad disconnect\npad disconnect"),
                  "script:3: pad disconnect: no pad is connected");
    }
    lvtest::TempDir dir;
    const std::filesystem::path file = dir / "take.txt";
    Fixture f;
    std::string error;
    ASSERT_TRUE(f.session.input().startRecording(file, "pads", error)) << error;
    // "Return" and "Enter" name the same key. The recording writes "Enter" for both, the one place
    // where it differs from the script.
    ASSERT_EQ(f.run("pad connect\nframes 2\npad stick -0.25 1\npad button Start down\nframes 1\n"
                    "pad button Start up\nkey down Enter\nkey up Return\npad disconnect\nframes 1\n"),
              "");
    EXPECT_FALSE(f.engine.input().padConnected());
    // The recording is closed before it is read back, so the file is complete.
    f.session.input().finishRecording();
    const std::string take = lvtest::readText(file);
    EXPECT_EQ(take, "# pads\npad connect\nframes 2\npad stick -0.25 1\npad button Start down\nframes 1\n"
                    "pad button Start up\nkey down Enter\nkey up Enter\npad disconnect\nframes 1\n");
    // Replayed in the same session, which works because the take ends with the pad disconnected
    // and starts by connecting it again.
    EXPECT_EQ(f.run(take), "");
}

TEST(Script, PressClicksOnlyAnActiveInteractableButton) {
    struct Case {
        const char* line;
        const char* error;
    };
    // "Label" is a real object without a button and gets the same message as a name that is not in
    // the scene.
    const Case cases[] = {
        {"press Go", ""},
        {"press Locked", "script:1: button \"Locked\" is not interactable"},
        {"press Hidden", "script:1: button \"Hidden\" is not active"},
        {"press Label", "script:1: no button named \"Label\" in the scene"},
        {"press Nobody", "script:1: no button named \"Nobody\" in the scene"},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.run(c.line), c.error) << c.line;
        // Dropping the six characters of "press " leaves the button's name. A click must be logged
        // exactly when there is no error, so a refused press that still clicked would fail.
        EXPECT_EQ(f.trap->logged("clicked " + std::string(c.line).substr(6)), std::string(c.error).empty())
            << c.line;
    }
}

TEST(Script, CallRunsNamedOperationsWithTheirArgument) {
    defineFixtureActions();
    struct Case {
        const char* line;
        const char* error;
        const char* logged;
    };
    // A text argument may hold spaces without quotes. An unknown object or a refusal ends the run
    // with the line and the reason, and those rows have no log to look for.
    const Case cases[] = {
        {"call Fixture.count", "", "counted"},
        {"call Fixture.add 2.5", "", "add 2.500000"},
        {"call Fixture.say hello there", "", "say hello there"},
        {"call Fixture.pick Marker", "", "pick Marker"},
        {"call Fixture.pick Nobody", "script:1: no object named \"Nobody\" in the scene", nullptr},
        {"call Fixture.refuse", "script:1: Fixture.refuse: not now", nullptr},
        {"wait 0\ncall Fixture.missing", "script:2: unknown action Fixture.missing", nullptr},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.run(c.line), c.error) << c.line;
        if (c.logged) {
            EXPECT_TRUE(f.trap->logged(c.logged)) << c.line;
        }
    }
}

TEST(Script, DriveToSteersTheMowerByTouchUntilItArrives) {
    Fixture f;
    const double start = f.session.time();
    // drive-to lifts the finger when it arrives, but the game sees that in the next frame, so one
    // more frame is run for "touch up" to be logged.
    ASSERT_EQ(f.run("drive-to 3 -4\nframes 1"), "");
    EXPECT_LE(glm::length(lv::Vec2(f.car().x, f.car().z) - lv::Vec2(3, -4)), 0.5f);
    EXPECT_TRUE(f.trap->logged("touch down"));
    EXPECT_TRUE(f.trap->logged("touch up"));
    const double driven = f.session.time() - start;
    // The target is 5 units away (3 and 4 along the axes) and arriving within 0.5 is enough, so at
    // 2 units a second the drive takes at least 2.25 s. The line below allows 2.5 s for the full
    // distance and 0.2 s to spare.
    EXPECT_GT(driven, (5.0 - 0.5) / FingerCar::Speed); // no jumps: it drove the distance
    EXPECT_LT(driven, 5.0 / FingerCar::Speed + 0.2);
}

TEST(Script, DriveToGivesUpAfterThirtySeconds) {
    Fixture f;
    const double start = f.session.time();
    // At 2 units a second the target is 250 s away, far past the limit. Giving up is not an error:
    // the command ends and the script would go on.
    ASSERT_EQ(f.run("drive-to 500 0"), "");
    // The limit is met on a whole frame, so the time may be off by up to one.
    EXPECT_NEAR(f.session.time() - start, app::kDriveLimitSeconds, 1.0 / 60 + 1e-9);
    EXPECT_NEAR(f.car().x, app::kDriveLimitSeconds * FingerCar::Speed, 0.1);
}

TEST(Script, DriveToWithoutAMowerIsAnError) {
    Fixture f;
    f.engine.find("Car")->tag = "Untagged";
    EXPECT_EQ(f.run("wait 0.1\ndrive-to 1 1"), "script:2: no active object tagged \"Truck\"");
}

TEST(Script, DumpObjectAndTaggedAnswerAsEvents) {
    Fixture f;
    // No frames are run: the questions are answered at once, which is why the events below still
    // carry frame 1.
    ASSERT_EQ(f.run("dump\nobject Marker\nobject Closed\nobject Nobody\ntagged Spot"), "");
    std::vector<Json> dumps = f.trap->of("dump");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0]["scene"], Json::parse(R"({"index":0,"name":"Fixture"})"));
    // Values keep their stored type: the integer is a JSON number and "True" stays a string.
    EXPECT_EQ(dumps[0]["progress"], Json::parse(R"({"CapacityFull":"True","LevelNo":7})"));
    EXPECT_EQ(dumps[0]["texts"], Json::parse(R"({"Label":"Level 7"})"));
    EXPECT_EQ(dumps[0]["sliders"], Json::parse(R"({"Meter":{"value":3.0,"max":10.0}})"));
    EXPECT_EQ(dumps[0]["images"], Json::parse(R"({"Fill":0.25})"));
    EXPECT_EQ(dumps[0]["panels"], Json::parse(R"(["Menu"])"));

    std::vector<Json> objects = f.trap->of("object");
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["exists"], true);
    EXPECT_EQ(objects[0]["active"], true);
    EXPECT_EQ(objects[0]["position"], Json::parse("[1.0,2.0,3.0]"));
    EXPECT_EQ(objects[0]["tag"], "Spot");
    EXPECT_EQ(objects[1]["active"], false);
    // Compared whole, to show that a missing object gets no position, tag or active field. The
    // time is the single frame stepped by the fixture.
    EXPECT_EQ(objects[2], Json::parse(R"({"kind":"object","frame":1,"t":0.016666666666666666,
                                          "name":"Nobody","exists":false})"));

    std::vector<Json> tagged = f.trap->of("tagged");
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0]["objects"], Json::parse(R"([{"name":"Marker","position":[1.0,2.0,3.0]}])"));
}

TEST(Script, ARecordingReplaysTheSameEvents) {
    lvtest::TempDir dir;
    const std::filesystem::path file = dir / "take.txt";
    std::vector<Json> original;
    {
        Fixture f;
        std::string error;
        ASSERT_TRUE(f.session.input().startRecording(file, "a test take", error)) << error;
        ASSERT_EQ(f.run("drive-to 2 1\nkey down R\nwait 0.25\nkey up R\npress Go\ndrive-to -1 2\n"
                        "touch down 5 5\nframes 3\ntouch move 5.25 7.125\nframes 20\ntouch up\nframes 2\n"),
                  "");
        f.session.input().finishRecording();
        // Copied out because the fixture and its trap end with this block, which also removes its
        // global sinks before the replay installs its own.
        original = f.trap->events;
    }
    const std::string take = lvtest::readText(file);
    // drive-to is recorded as the touches it made. The replay therefore depends on the recorded
    // input alone and not on the steering.
    EXPECT_EQ(take.find("drive-to"), std::string::npos) << take;
    EXPECT_NE(take.find("touch move 5.25 7.125"), std::string::npos) << take;
    EXPECT_NE(take.find("press Go"), std::string::npos) << take;
    EXPECT_EQ(take.rfind("# a test take\n", 0), 0u) << take;

    Fixture replay;
    ASSERT_EQ(replay.run(take), "");
    // Events carry their frame and time, so input that arrived a single frame late would show
    // here.
    EXPECT_EQ(replay.trap->events, original);
    // Guards against two nearly empty lists passing as equal.
    EXPECT_GT(original.size(), 4u);
}

} // namespace

// A call or a press whose action throws is logged as an error and the script runs on.
TEST(Script, AThrowingCallOrPressIsLoggedAndTheRunGoesOn) {
    defineFixtureActions();
    // The return type is written out because a body that only throws would otherwise be deduced as
    // void.
    lv::Actions::define("Fixture.throws", lv::ActionArg::Kind::None, [](const lv::ActionArg&) -> std::string {
        throw std::runtime_error("a missing reference");
    });
    Fixture f;
    // Made after the fixture has loaded its scene, so that press can find it there.
    lv::Button& b = lv::ui::createElement("Thrower", nullptr, {5, 5}, {10, 10}).addComponent<lv::Button>();
    b.onClick.addListener([] { throw std::runtime_error("no target"); });
    // An empty result and the "counted" log together show that neither exception ended the run,
    // unlike an action that returns a reason.
    EXPECT_EQ(f.run("call Fixture.throws\npress Thrower\nframes 2\ncall Fixture.count"), "");
    EXPECT_TRUE(f.trap->logged("Exception in Fixture.throws: a missing reference"));
    EXPECT_TRUE(f.trap->logged("Exception in Button \"Thrower\".onClick: no target"));
    EXPECT_TRUE(f.trap->logged("counted"));
}

namespace {

// Hears the app's state as a phone app's components do.
class AppStateEar : public lv::Behaviour<AppStateEar> {
public:
    void onApplicationPause(bool background) override {
        lv::Log::info(background ? "heard background" : "heard foreground");
    }
};

// Whether the UI's top layer shows the "Paused" overlay.
bool pausedOverlayShown(const lv::Engine& engine) {
    // The pieces are laid out for a screen size, so the engine's own is passed. Only a text piece
    // that reads exactly "Paused" counts.
    for (const lv::ui::TopPiece& p : lv::ui::topLayer::pieces(engine.screenWidth(), engine.screenHeight()))
        if (p.kind == lv::ui::TopPiece::Kind::Text && p.text == "Paused") return true;
    return false;
}

} // namespace

// The background and a pause hold the game alike: no frame of it runs, its time stands still, the
// finger is lifted, and the device clock runs on by each wait. Only the background is told to the
// components, and only a pause shows the "Paused" overlay.
TEST(Script, ASuspendedGameDoesNotStepWhileTheDeviceClockRunsOn) {
    for (const std::string kind : {"background", "pause"}) {
        SCOPED_TRACE(kind);
        Fixture f;
        f.engine.createObject("Ear").addComponent<AppStateEar>();
        // Six held frames at 2/60 of a unit move the car 0.2, enough to prove that it was driving
        // before the game is suspended.
        ASSERT_EQ(f.run("touch down 100 100\nframes 1\ntouch move 100 160\nframes 6\n"), "");
        const lv::Vec3 held = f.car();
        const std::int64_t frame = f.session.frame();
        const double time = f.session.time(), device = lv::sdk::DeviceClock::now();
        EXPECT_GT(held.z, 0.1f) << "the finger drives the car";

        ASSERT_EQ(f.run(kind + " on\nwait 5\n"), "");
        // Compared exactly, with no tolerance: a suspended game does not step at all, so frame,
        // time and position must be untouched.
        EXPECT_EQ(f.session.frame(), frame);
        EXPECT_EQ(f.session.time(), time);
        EXPECT_EQ(f.car(), held);
        EXPECT_NEAR(lv::sdk::DeviceClock::now() - device, 5, 1e-4);
        EXPECT_TRUE(f.engine.suspended());
        EXPECT_EQ(pausedOverlayShown(f.engine), kind == "pause");
        EXPECT_EQ(lv::ui::topLayer::covering().empty(), kind != "pause") << "nothing beneath it is pressed";

        // The script never lifts or presses the finger again. If the touch had survived the
        // suspension, these three frames would move the car another 0.1.
        ASSERT_EQ(f.run(kind + " off\nframes 3\n"), "");
        EXPECT_EQ(f.session.frame(), frame + 3);
        EXPECT_TRUE(f.trap->logged("touch up")) << "the finger was lifted as the game was suspended";
        EXPECT_NEAR(f.car().z, held.z, 1e-6) << "the held button drives no more";
        EXPECT_FALSE(pausedOverlayShown(f.engine));
        // Both ways: the component hears the background come and go, and hears nothing of a pause.
        EXPECT_EQ(f.trap->logged("heard background"), kind == "background");
        EXPECT_EQ(f.trap->logged("heard foreground"), kind == "background");
    }
}

// No player reaches a suspended game: what plays it is an error there, while waits, questions and the
// services' commands go on. Going to the background ends a pause; a pause in the background is ignored.
TEST(Script, WhatPlaysASuspendedGameIsAnError) {
    defineFixtureActions();
    const std::string background = "the game is in the background (background off brings it back)",
                      paused = "the game is paused (pause off resumes it)";
    struct Case {
        const char* text;
        std::string error;
    };
    // The long row holds what is still allowed during a pause, and its press works because it
    // follows "pause off". In the next two rows "background off" alone is enough before the press:
    // the background has ended the pause, or the pause was ignored in it.
    const Case cases[] = {
        {"background on\npress Go", "script:2: " + background},
        {"pause on\ncall Fixture.count", "script:2: " + paused},
        {"background on\ndrive-to 1 1", "script:2: " + background},
        {"pause on\nwait-scene 0", "script:2: " + paused},
        {"pause on\nwait 1\ndump\nobject Car\ndevice-clock advance 5\nsdk ads.fill off\npause off\npress Go",
         ""},
        {"pause on\nbackground on\nbackground off\npress Go", ""},
        {"background on\npause on\nbackground off\npress Go", ""},
        {"pause", "script:1: pause takes on or off"},
        {"pause maybe", "script:1: pause takes on or off"},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.run(c.text), c.error) << c.text;
    }
}

// A pause and the background go into a recording where they happened, with the host frames that
// passed in them, and the recording replays to the same events.
TEST(Script, PauseAndBackgroundAreRecordedAndReplay) {
    lvtest::TempDir dir;
    const std::filesystem::path file = dir / "take.txt";
    std::vector<Json> original;
    double deviceSpent = 0;
    {
        Fixture f;
        std::string error;
        ASSERT_TRUE(f.session.input().startRecording(file, "a suspended take", error)) << error;
        const double device = lv::sdk::DeviceClock::now();
        // Suspends with the finger down twice and goes to the background straight from a pause, so
        // the recording has to show both the lifted touches and the change from one state to the
        // other.
        ASSERT_EQ(f.run("touch down 5 5\nframes 2\ntouch move 5 30\npause on\nwait 0.5\npause off\nframes 3\n"
                        "touch down 5 5\nframes 1\ntouch move 30 5\npause on\nframes 4\nbackground on\n"
                        "wait 1\nbackground off\nframes 2\n"),
                  "");
        deviceSpent = lv::sdk::DeviceClock::now() - device;
        f.session.input().finishRecording();
        original = f.trap->events;
    }
    const std::string take = lvtest::readText(file);
    // A wait is recorded as the frames it took, even while the game is paused: 0.5 s becomes
    // "frames 30".
    EXPECT_NE(take.find("touch move 5 30\npause on\nframes 30\npause off\nframes 3\n"), std::string::npos)
        << take;
    // The script has no "pause off" here. Going to the background ended the pause, and the
    // recording writes that down so the replay passes through the same states.
    EXPECT_NE(take.find("pause on\nframes 4\npause off\nbackground on\nframes 60\nbackground off\n"),
              std::string::npos)
        << take;

    Fixture replay;
    // The device clock does not start afresh with a new fixture, so the time spent is compared,
    // not the readings.
    const double device = lv::sdk::DeviceClock::now();
    ASSERT_EQ(replay.run(take), "");
    EXPECT_EQ(replay.trap->events, original);
    EXPECT_NEAR(lv::sdk::DeviceClock::now() - device, deviceSpent, 1e-9);
    // The script has no "touch up" of its own. Each pause lifted one finger, and the background
    // found none left to lift, which makes two.
    EXPECT_EQ(std::count_if(original.begin(), original.end(),
                            [](const Json& e) { return e["kind"] == "log" && e["text"] == "touch up"; }),
              2);
}
