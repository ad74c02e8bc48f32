// The desktop conventions: --version, the log file in the data folder, and the install target with
// its .desktop entry and the icon the build draws.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/stb_image.h"

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

namespace {

TEST(Desktop, VersionNamesTheGame) {
    const lvtest::ProcessResult r = lvtest::runGame({"--version"});
    EXPECT_EQ(r.status, 0);
    // rfind from position 0 can only match at the very start, so this tests a prefix.
    EXPECT_EQ(r.output.rfind("lawnvale ", 0), 0u) << r.output;
}

TEST(Desktop, TheWholeLogGoesToAFileInTheDataFolder) {
    lvtest::TempDir dir;
    const std::string data = (dir / "data").string();
    // Both runs use the same folder, so the second one finds the first one's log there and has to
    // move it aside to lawnvale.log.1.
    for (int run = 0; run < 2; ++run) { // long enough for the start scene to hand over
        const lvtest::ProcessResult r =
            lvtest::runGame({"--headless", "--frames", "600", "--data-dir", data});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    const std::string log = lvtest::readText(dir / "data" / "lawnvale.log");
    EXPECT_NE(log.find("Seed 1"), std::string::npos) << log;
    EXPECT_NE(log.find("Scene 1 \"Level\" loaded"), std::string::npos) << log;
    // This line follows the last frame, so finding it shows the file is written through to the end
    // of the run.
    EXPECT_NE(log.find("Ran 600 frames"), std::string::npos) << log;
    EXPECT_NE(lvtest::readText(dir / "data" / "lawnvale.log.1").find("Ran 600 frames"), std::string::npos)
        << "the earlier run is kept";
}

TEST(Desktop, InstallPutsTheGameItsEntryAndItsIconInPlace) {
    lvtest::TempDir dir;
    // Installs from the build folder under a temporary prefix, so the system's own folders stay
    // untouched. Quoting keeps paths with spaces whole, and only the exit status is checked.
    const std::string command = "cmake --install " + lvtest::shellQuote(LV_BUILD_DIR) + " --prefix " +
                                lvtest::shellQuote(dir.path().string()) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(std::filesystem::exists(dir / "bin" / "lawnvale"));
    const std::string entry = lvtest::readText(dir / "share" / "applications" / "lawnvale.desktop");
    EXPECT_NE(entry.find("Exec=lawnvale"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Icon=lawnvale"), std::string::npos) << entry;

    // The entry names its icon without a path, and desktops look such a name up in the hicolor
    // theme's folder for each size.
    const std::filesystem::path icon =
        dir / "share" / "icons" / "hicolor" / "256x256" / "apps" / "lawnvale.png";
    int w = 0, h = 0, channels = 0;
    // Asking for four channels guarantees an alpha byte at index 3 of each pixel, even if the file
    // has none.
    unsigned char* pixels = stbi_load(icon.c_str(), &w, &h, &channels, 4);
    ASSERT_TRUE(pixels) << icon;
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    // A drawn picture: transparent corners, an opaque middle, and more than one colour.
    auto at = [&](int x, int y) { return pixels + (static_cast<size_t>(y) * w + x) * 4; };
    // Alpha 0 at the corner and 255 in the middle rule out a plain filled square and an empty
    // picture.
    EXPECT_EQ(at(0, 0)[3], 0);
    EXPECT_EQ(at(128, 128)[3], 255);
    // Compares red on the middle row at x 128 and x 20; the second pixel starts at byte (128 * 256
    // + 20) * 4 = 131152.
    EXPECT_NE(at(128, 128)[0], at(20, 128)[0]) << "the mower stands out from the lawn";
    stbi_image_free(pixels);
}

} // namespace
