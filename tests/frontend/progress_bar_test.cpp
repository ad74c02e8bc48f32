/*
 * Checks a filled-image progress bar that glides to a target over several frames, and the
 * component that writes a progress value out as percent text. Each bar test builds a bar on its
 * own bare engine, calls SetProgress and then steps frames by hand, so a result is tied to an
 * exact frame. The bar's two events feed a list of shown values and a count of arrivals, and these
 * are compared with the image's fill, the captured log and the number of routines still running.
 * The percent text is tested by direct calls, without stepping the engine.
 */
#include "frontend/progres.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/TextUpdater.h"
#include "tests/frontend/front_rig.h"

using namespace game;
using fronttest::FrontRig;

namespace {

// Frames of 1/8 s: a bar at speed 1 arrives in the eighth frame, with exact sums of frame times.
constexpr double Frame = 0.125;

// A loading bar whose events are written down, started by one frame.
struct Bar {
    // The rig makes the image filled and sets its amount; the flag is then overridden before the
    // frame that starts the component, so a bar built with false meets an unfilled image at its
    // start. The listeners capture this, so a Bar has to stay where it was built.
    explicit Bar(float fill, bool filled = true) {
        lv::Image& image = rig.filledImage("Loading Bar", fill);
        image.filled = filled;
        bar = &image.gameObject().addComponent<progres>();
        bar->ProgressImage = image;
        bar->OnProgress.addListener([this](float v) { shown.push_back(v); });
        bar->OnCompleted.addListener([this] { ++completed; });
        rig.frame();
    }
    float fill() const { return bar->ProgressImage->fillAmount(); }

    // Declared first, so the engine exists before the constructor body uses it and is destroyed
    // after the list and counter that the listeners write to.
    FrontRig rig{Frame};
    progres* bar = nullptr;
    std::vector<float> shown;
    int completed = 0;
};

const char* const WarningStart = "Invalid progress passed, expected value is between 0 and 1, got ";

} // namespace

TEST(ProgressBar, GlidesToTheTargetAndArrivesInTheFrameWhoseSummedStepsReachOne) {
    Bar b(0);
    TextUpdater& percent = b.rig.object("Percent").addComponent<TextUpdater>();
    percent.Text = b.rig.text("Percent Text");
    b.bar->OnProgress.bind(percent, &TextUpdater::SetText);

    // At speed 1 each frame adds 0.125 to the summed time: seven frames give 0.875, the eighth
    // exactly 1. With the value shown by the call itself that makes nine reports.
    b.bar->SetProgress(1);
    EXPECT_EQ(b.shown, std::vector<float>{0}) << "the first step runs at once and shows the start";
    for (int f = 1; f <= 7; ++f) {
        b.rig.frame();
        EXPECT_FLOAT_EQ(b.fill(), f / 8.0f) << "frame " << f;
    }
    EXPECT_EQ(b.completed, 0);
    b.rig.frame();
    EXPECT_EQ(b.fill(), 1.0f);
    EXPECT_EQ(b.completed, 1);
    const std::vector<float> expected{0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1};
    EXPECT_EQ(b.shown, expected);
    EXPECT_EQ(percent.Text->text, "100.00%");

    b.rig.frames(5);
    EXPECT_EQ(b.shown.size(), expected.size()) << "nothing after the arrival";
    EXPECT_EQ(b.completed, 1);
    EXPECT_EQ(b.rig.engine.routineCount(), 0u);

    // From 1 to 0.5 at speed 2 the sum grows by 0.25 a frame, so three frames reach 0.75 and the
    // fourth arrives. The count of arrivals carries on from the first run, hence 2.
    b.bar->SetProgress(0.5f, 2); // speed 2: half the frames
    b.rig.frames(3);
    EXPECT_EQ(b.completed, 1);
    b.rig.frame();
    EXPECT_EQ(b.fill(), 0.5f);
    EXPECT_EQ(b.completed, 2);
    EXPECT_EQ(percent.Text->text, "50.00%");
    EXPECT_EQ(b.rig.log.count(lv::LogLevel::Warning), 0);
}

TEST(ProgressBar, AnOutOfRangeTargetWarnsOnceNamingTheValueAsPassedAndIsClamped) {
    struct Case {
        float start, target;
        const char* named; // in the warning
        float reached;
    };
    // Every case starts at 0.5, which differs from both clamped ends, so the clamped target still
    // sets off a full animation and one arrival.
    const Case cases[] = {
        {0.5f, 1.5f, "1.5", 1},
        {0.5f, -0.2f, "-0.2", 0},
        {0.5f, 1e10f, "1e+10", 1},
        {0.5f, NAN, "NaN", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        Bar b(c.start);
        b.bar->SetProgress(c.target);
        b.rig.frames(8);
        EXPECT_EQ(b.rig.log.count(lv::LogLevel::Warning), 1);
        // The count by level shows there is a single warning; this one shows that it carries the
        // value before clamping.
        EXPECT_EQ(b.rig.log.count(std::string(WarningStart) + c.named + ". Clamping."), 1);
        EXPECT_EQ(b.fill(), c.reached);
        EXPECT_EQ(b.completed, 1);
        for (float v : b.shown)
            EXPECT_TRUE(v >= 0 && v <= 1) << v;
    }
}

TEST(ProgressBar, ATargetEqualToTheFillDoesNothingAtAll) {
    struct Case {
        const char* what;
        float fill, target;
        int warnings;
    };
    const Case cases[] = {
        {"the fill itself", 0.5f, 0.5f, 0},
        {"empty", 0, 0, 0},
        {"beyond a full bar", 1, 1.5f, 1}, // clamped to the fill: the warning, and nothing more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bar b(c.fill);
        // Drops whatever was logged while the bar was set up, since the check below counts records
        // of all levels.
        b.rig.log.clear();
        b.bar->SetProgress(c.target);
        b.rig.frames(10);
        EXPECT_TRUE(b.shown.empty());
        EXPECT_EQ(b.completed, 0);
        EXPECT_EQ(b.rig.engine.routineCount(), 0u);
        EXPECT_EQ(b.bar->AnimationCoroutine, 0u);
        EXPECT_EQ(static_cast<int>(b.rig.log.records().size()), c.warnings);
    }

    // Nor does it stop an animation that is running.
    Bar b(0);
    b.bar->SetProgress(1);
    b.rig.frames(4);
    // The fill is 0.5 here, on the way to 1. Had the call replaced the animation, the bar would
    // end at 0.5 instead of reaching 1 four frames later.
    b.bar->SetProgress(b.fill());
    b.rig.frames(4);
    EXPECT_EQ(b.fill(), 1.0f);
    EXPECT_EQ(b.completed, 1);
}

TEST(ProgressBar, ASecondTargetHalfWayStopsTheFirstAndTakesAFullRunFromWhereTheBarStands) {
    Bar b(0);
    b.bar->SetProgress(1);
    b.rig.frames(4);
    ASSERT_EQ(b.fill(), 0.5f);
    const size_t before = b.shown.size();

    // The run's length depends on speed and not on distance: half the way still takes eight
    // frames, at 0.0625 each, so the third frame stands at 0.3125.
    b.bar->SetProgress(0);
    for (int f = 1; f <= 7; ++f) {
        b.rig.frame();
        EXPECT_FLOAT_EQ(b.fill(), 0.5f - f * 0.5f / 8) << "frame " << f;
    }
    EXPECT_EQ(b.completed, 0);
    b.rig.frame();
    EXPECT_EQ(b.fill(), 0.0f);
    EXPECT_EQ(b.completed, 1) << "only the second arrives";

    const std::vector<float> second(b.shown.begin() + static_cast<long>(before), b.shown.end());
    ASSERT_EQ(second.size(), 9u) << "one value a frame from the second call on: the first is stopped";
    EXPECT_EQ(second.front(), 0.5f);
    EXPECT_EQ(second.back(), 0.0f);
    b.rig.frames(8);
    EXPECT_EQ(b.completed, 1);
    EXPECT_EQ(b.rig.engine.routineCount(), 0u);
}

TEST(ProgressBar, AListenerThatRetargetsTheBarFromInsideItsAnimationStopsItCleanly) {
    Bar b(0);
    bool turned = false;
    b.bar->OnProgress.addListener([&](float v) {
        if (v >= 0.5f && !turned) {
            // Set before the call, because SetProgress reports its first value at once: this
            // listener is entered again with 0.5 and would otherwise retarget without end.
            turned = true;
            b.bar->SetProgress(0.25f);
        }
    });
    b.bar->SetProgress(1);
    // The turn comes in frame 4 and the second run needs eight more, so it arrives in frame 12;
    // the remaining frames would expose a first animation still running, whose next value would be
    // 0.625.
    b.rig.frames(20);
    EXPECT_TRUE(turned);
    EXPECT_EQ(b.fill(), 0.25f);
    EXPECT_EQ(b.completed, 1);
    EXPECT_EQ(b.rig.engine.routineCount(), 0u);
    EXPECT_LE(*std::max_element(b.shown.begin(), b.shown.end()), 0.5f) << "the first never went on";
}

TEST(ProgressBar, AtSpeedZeroOrBelowTheBarStaysAndReportsEveryFrameUntilReplaced) {
    for (float speed : {0.0f, -1.0f}) {
        SCOPED_TRACE(speed);
        Bar b(0.25f);
        b.bar->SetProgress(1, speed);
        b.rig.frames(100);
        EXPECT_EQ(b.fill(), 0.25f);
        // One report from the call itself and one from each of the 100 frames.
        EXPECT_EQ(b.shown.size(), 101u);
        for (float v : b.shown)
            ASSERT_EQ(v, 0.25f);
        EXPECT_EQ(b.completed, 0);
        EXPECT_EQ(b.rig.engine.routineCount(), 1u);

        // The stalled routine is still alive and has to be replaced. The fill never left 0.25, so
        // the same target of 1 is not taken as already reached.
        b.bar->SetProgress(1);
        b.rig.frames(8);
        EXPECT_EQ(b.fill(), 1.0f);
        EXPECT_EQ(b.completed, 1);
        EXPECT_EQ(b.rig.engine.routineCount(), 0u);
    }
}

TEST(ProgressBar, AnImageThatIsNotFilledSwitchesTheBarOffWithOneError) {
    Bar b(0.3f, false);
    EXPECT_EQ(
        b.rig.log.count("Loading Bar's ProgressImage is not of type \"Filled\" so it cannot be used as a "
                        "progress bar. Disabling this Progress Bar."),
        1);
    EXPECT_EQ(b.rig.log.count(lv::LogLevel::Error), 1);
    EXPECT_FALSE(b.bar->enabled());

    // One target in range and one beyond it: a switched-off bar ignores both, and the second does
    // not even give the clamping warning.
    b.bar->SetProgress(0.8f);
    b.bar->SetProgress(2);
    b.rig.frames(10);
    EXPECT_EQ(b.fill(), 0.3f);
    EXPECT_TRUE(b.shown.empty());
    EXPECT_EQ(b.completed, 0);
    EXPECT_EQ(b.rig.log.count(lv::LogLevel::Warning), 0);
    EXPECT_EQ(b.rig.log.count(lv::LogLevel::Error), 1);
}

TEST(PercentText, ShowsTheProgressAsAPercentWithTwoDecimalsAndCommasBetweenThousands) {
    struct Case {
        float progress;
        const char* text;
    };
    // SetText does not clamp: 12.5 becomes 1,250.00%. Rounding comes before grouping and the sign,
    // so 9.99999 is 999.999 percent and gains a comma as 1,000.00, while -0.00001 is -0.001
    // percent and rounds to a plain 0.00.
    const Case cases[] = {
        {0.256f, "25.60%"},         {12.5f, "1,250.00%"},  {0.5f, "50.00%"},     {0, "0.00%"}, {1, "100.00%"},
        {0.004f, "0.40%"},          {0.99999f, "100.00%"}, // rounds up through the decimal point
        {9.99999f, "1,000.00%"},                           // and into a new group
        {100000, "10,000,000.00%"},                        // two groups
        {-12.5f, "-1,250.00%"},     {0.00001f, "0.00%"},   {-0.00001f, "0.00%"}, // no minus on a zero
    };
    FrontRig rig;
    TextUpdater& updater = rig.object("Percent").addComponent<TextUpdater>();
    updater.Text = rig.text("Percent Text");
    for (const Case& c : cases) {
        updater.SetText(c.progress);
        EXPECT_EQ(updater.Text->text, c.text) << c.progress;
    }
}
