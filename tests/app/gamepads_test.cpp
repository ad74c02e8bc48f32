// The window's game controllers, played with SDL's virtual controllers: the first one connected
// plays, a suspended game takes only a resume, and when the playing pad goes the next one takes over
// with nothing left held.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/gamepads.h"
#include "app/input_feed.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "tests/support/temp_dir.h"

namespace {

using lv::PadButton;

// A virtual controller with every button and axis of SDL's standard pad.
class VirtualPad {
public:
    explicit VirtualPad(const char* name) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        if (index >= 0) joystick_ = SDL_JoystickOpen(index);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool ok() const { return joystick_ != nullptr; }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    }
    void axis(SDL_GameControllerAxis a, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, a, value); }
    void unplug() {
        if (!joystick_) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

private:
    SDL_Joystick* joystick_ = nullptr;
};

// The window's side: SDL's events into the pads and the game's input, a frame at a time.
class WindowPads : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pads.open(error)) GTEST_SKIP() << "no game controllers here: " << error;
        ASSERT_TRUE(feed.startRecording(dir / "take.txt", "pads", error)) << error;
    }

    // One frame: the events so far, then the input latched. The resumes asked for.
    int frame(bool suspended = false) {
        SDL_PumpEvents();
        int resumes = 0;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (pads.handle(e, feed, suspended) == app::Gamepads::Event::Resume) ++resumes;
        pads.flush(feed);
        input.latch();
        feed.frameStepped();
        return resumes;
    }

    // The pad's lines of the recording so far.
    std::string take() {
        feed.finishRecording();
        std::ifstream in(dir / "take.txt");
        std::string text, line;
        while (std::getline(in, line))
            if (line.rfind("pad", 0) == 0) text += line + "\n";
        return text;
    }

    lvtest::TempDir dir;
    lv::LogCapture log;
    lv::InputState input;
    app::InputFeed feed{input};
    app::Gamepads pads;
    std::string error;
};

TEST_F(WindowPads, TheFirstPadPlaysItsStickAndButtonsAndASuspendedGameOnlyResumes) {
    VirtualPad pad("First pad");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frame();
    EXPECT_EQ(log.count("Window: game controller \"First pad\" connected"), 1);
    EXPECT_TRUE(input.padConnected());

    // Two axes in one frame make one stick line; y is up.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    pad.button(SDL_CONTROLLER_BUTTON_X, true); // not one the game reads
    frame();
    EXPECT_NEAR(input.padStick().x, 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(input.padStick().y, 1.0f);
    EXPECT_TRUE(input.padButtonWentDown(PadButton::A));
    EXPECT_TRUE(input.padButtonHeld(PadButton::Left));
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    frame();
    EXPECT_TRUE(input.padButtonWentUp(PadButton::A));

    // Suspended: Start and A ask to resume and go no further; B does neither.
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(frame(true), 1);
    EXPECT_FALSE(input.padButtonHeld(PadButton::Start));
    EXPECT_FALSE(input.padButtonHeld(PadButton::B));
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(frame(true), 1);
    EXPECT_FALSE(input.padButtonHeld(PadButton::A));

    EXPECT_EQ(take(), "pad connect\n"
                      "pad button A down\n"
                      "pad button Left down\n"
                      "pad stick 0.500015259 1\n"
                      "pad button A up\n");
}

TEST_F(WindowPads, WhenThePlayingPadGoesNothingStaysHeldAndTheNextOneTakesOver) {
    VirtualPad first("First pad"), second("Second pad");
    ASSERT_TRUE(first.ok() && second.ok()) << SDL_GetError();
    frame();
    EXPECT_EQ(pads.connected(), 2u);

    // Only the first plays.
    second.button(SDL_CONTROLLER_BUTTON_B, true);
    second.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    first.button(SDL_CONTROLLER_BUTTON_A, true);
    first.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    frame();
    EXPECT_FALSE(input.padButtonHeld(PadButton::B));
    EXPECT_TRUE(input.padButtonHeld(PadButton::A));
    EXPECT_FLOAT_EQ(input.padStick().x, 0.0f);
    EXPECT_FLOAT_EQ(input.padStick().y, -1.0f);

    first.unplug();
    frame();
    EXPECT_EQ(log.count("Window: game controller disconnected"), 1);
    EXPECT_EQ(pads.connected(), 1u);
    EXPECT_TRUE(input.padConnected());
    EXPECT_FALSE(input.padButtonHeld(PadButton::A));
    EXPECT_EQ(input.padStick(), lv::Vec2(0));

    // The second's A counts as a press of its own, though the first's was held when it went.
    second.button(SDL_CONTROLLER_BUTTON_A, true);
    frame();
    EXPECT_TRUE(input.padButtonWentDown(PadButton::A));

    second.unplug();
    frame();
    EXPECT_EQ(pads.connected(), 0u);
    EXPECT_FALSE(input.padConnected());

    // SDL lets a going pad's buttons up before it says the pad went.
    EXPECT_EQ(take(), "pad connect\n"
                      "pad button A down\n"
                      "pad stick 0 -1\n"
                      "pad button A up\n"
                      "pad disconnect\n"
                      "pad connect\n"
                      "pad button A down\n"
                      "pad button A up\n"
                      "pad disconnect\n");
}

} // namespace
