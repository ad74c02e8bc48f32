// The reminder's icons that the build draws and builds in, and the desktop delivery that shows them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/stb_image.h"

#include "platform/core/core.h"
#include "platform/sdk/notifications/icons.h"
#include "platform/sdk/notifications/notifications.h"
#include "platform/sdk/sdk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

namespace sdk = lv::sdk;
namespace note = lv::sdk::notifications;

namespace {

// Checks the built-in icons by decoding them to pixels, then sends due reminders through the SDK
// and reads back what the desktop's notify-send command was given. A script placed first on PATH
// stands in for that command and records its arguments in a file. The order matters: the fixture
// changes the environment before a test opens the SDK, one engine step delivers the reminder, and
// the arguments are then awaited because another process writes them.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};
Picture decode(std::span<const unsigned char> png) {
    Picture p;
    int channels = 0;
    // Asking for 4 channels gives RGBA whatever the PNG stores, so the loops below can step by 4.
    // On failure an empty Picture goes back, and the size checks then fail on 0.
    unsigned char* pixels =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &p.w, &p.h, &channels, 4);
    if (!pixels) return {};
    p.rgba.assign(pixels, pixels + static_cast<size_t>(p.w) * p.h * 4);
    stbi_image_free(pixels);
    return p;
}

TEST(NotificationIcons, BothAreBuiltInAsSquarePngs) {
    const Picture small = decode(note::icons::file("icon_small"));
    const Picture large = decode(note::icons::file("icon_large"));
    EXPECT_EQ(small.w, 96);
    EXPECT_EQ(small.h, 96);
    EXPECT_EQ(large.w, 256);
    EXPECT_EQ(large.h, 256);
    // An unknown name gives an empty span, and a name is not resolved as a path, so
    // "../icon_small" doesn't reach icon_small.
    EXPECT_TRUE(note::icons::file("icon_medium").empty());
    EXPECT_TRUE(note::icons::file("../icon_small").empty());

    // The small icon is a white shape on a clear ground, as a tray shows it; the large one is in colour.
    int clear = 0, drawn = 0;
    for (size_t i = 0; i < small.rgba.size(); i += 4) {
        if (small.rgba[i + 3] == 0) {
            ++clear;
            continue;
        }
        ++drawn;
        EXPECT_EQ(small.rgba[i], 255);
        EXPECT_EQ(small.rgba[i + 1], 255);
        EXPECT_EQ(small.rgba[i + 2], 255);
        // Stops at the first pixel whose red is off, so a coloured icon doesn't report thousands
        // of failures.
        if (small.rgba[i] != 255) break;
    }
    // Of 9216 pixels, more than 3072 must be fully clear and more than 921 drawn, which rules out
    // both a filled square and a blank picture.
    EXPECT_GT(clear, 96 * 96 / 3);
    EXPECT_GT(drawn, 96 * 96 / 10);
    bool red = false;
    for (size_t i = 0; i < large.rgba.size() && !red; i += 4)
        red = large.rgba[i] > 200 && large.rgba[i + 1] < 80 && large.rgba[i + 3] == 255;
    EXPECT_TRUE(red) << "the mower's red body";
}

// A desktop with a notification service that writes the arguments it was given to a file.
struct FakeDesktop : ::testing::Test {
    lvtest::TempDir dir{"lv-icons"};
    lvtest::TempDir bin{"lv-bin"};
    std::string oldPath, oldBus;
    bool hadBus = false;
    lv::Engine engine;

    void SetUp() override {
        // The script writes one argument per line to args.tmp and then renames it to args. Once
        // args exists it is therefore complete, and a reader can't catch it half written.
        const std::filesystem::path script = bin / "notify-send";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                << (bin / "args.tmp").string() << "\"\nmv \"" << (bin / "args.tmp").string() << "\" \""
                << (bin / "args").string() << "\"\n";
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Kept apart from the value so that TearDown can tell a variable that was unset from one
        // that was empty.
        hadBus = std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
        if (hadBus) oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // The folder goes in front so that this notify-send is found before an installed one; the
        // old PATH stays because the script itself needs mv.
        setenv("PATH", (bin.path().string() + ":" + oldPath).c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    }
    void TearDown() override {
        // Runs even when a test stops at a failed ASSERT, and comes before the engine member
        // handed to open is destroyed.
        sdk::close();
        setenv("PATH", oldPath.c_str(), 1);
        if (hadBus)
            setenv("DBUS_SESSION_BUS_ADDRESS", oldBus.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // The arguments the service was started with, once it has written them (a child process).
    std::string arguments() const {
        // Waits up to 1000 times 10 ms, about ten seconds, before reading whatever is there.
        for (int i = 0; i < 1000 && !std::filesystem::exists(bin / "args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return lvtest::readText(bin / "args");
    }
};

// Shown under the app's name that the game hands down at open.
TEST_F(FakeDesktop, ADeliveredReminderIsShownWithItsLargeIconWrittenToTheDataFolder) {
    sdk::OpenSettings settings{dir.path(), {}, 1800000000};
    settings.appName = "Lawnvale";
    ASSERT_EQ(sdk::open(engine, settings), "");
    note::NotificationChannel channel;
    channel.id = "channel_id";
    note::registerChannel(channel);
    note::Notification n;
    n.title = "Lawnvale";
    // These characters mean something to a shell; the text must arrive unchanged, with nothing run
    // or expanded.
    n.text = "Mow; $(not a command) `either`";
    n.smallIcon = "icon_small";
    n.largeIcon = "icon_large";
    // One less than the number given to open, so the reminder is already due at the first step.
    n.fireTime = 1800000000 - 1;
    note::sendNotification(n, "channel_id");
    engine.step();

    const std::filesystem::path icon = dir / "icons" / "icon_large.png";
    const std::string bytes = lvtest::readText(icon);
    const std::span<const unsigned char> built = note::icons::file("icon_large");
    // Sizes must match first, since std::equal below reads as many bytes from built as bytes
    // holds. The cast is needed where char is signed: a PNG's first byte, 0x89, would otherwise
    // compare as -119 with 137.
    ASSERT_EQ(bytes.size(), built.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), built.begin(),
                           [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }));
    // The icon is passed as the path of the written file, and "--" ends the options, so a title
    // starting with a dash isn't taken for one.
    EXPECT_EQ(arguments(),
              "--app-name=Lawnvale\n--icon=" + icon.string() + "\n--\nLawnvale\n" + n.text + "\n");
}

TEST_F(FakeDesktop, AnIconNameThatIsNotBuiltInMakesNoFileAndNoIconArgument) {
    ASSERT_EQ(sdk::open(engine, {dir.path(), {}, 1800000000}), "");
    note::Notification n;
    n.title = "Lawnvale";
    n.text = "Mow";
    // Names shaped like paths must count as unknown: no icon option is passed, and the icons
    // folder isn't even created.
    n.smallIcon = "../../escape";
    n.largeIcon = "/etc/passwd";
    n.fireTime = 0;
    note::sendNotification(n, "channel_id");
    engine.step();
    EXPECT_EQ(arguments(), "--\nLawnvale\nMow\n") << "no app name was handed down";
    EXPECT_FALSE(std::filesystem::exists(dir / "icons"));
}

} // namespace
