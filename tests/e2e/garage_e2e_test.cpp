// The garage played through the game's executable: a level, an upgrade, the shop, a skin bought and
// selected, and the skin on the mower back in the level; a won level kept across a quit, and the
// consent answer kept across an erase.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/prefs/prefs.h"
#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Json = nlohmann::json;

// The object answers of a run, by name, last first.
Json lastObject(const std::vector<Json>& events, const std::string& name) {
    // Each match overwrites the one before, so the latest answer wins. It stays null when the name
    // got no answer.
    Json found;
    for (const Json& e : events)
        if (e.value("kind", "") == "object" && e.value("name", "") == name) found = e;
    return found;
}

TEST(GarageE2E, BuyAnUpgradeThenASkinAndFindItOnTheMower) {
    lvtest::TempDir dir("lv-garage-e2e");
    const std::string data = (dir / "data").string();
    {
        // The inner scope destroys this store before the game's process opens the same folder.
        std::unique_ptr<lv::PrefsStore> prefs = lv::PrefsStore::open(data);
        // 5400 covers the purchases exactly: 400 for the capacity upgrade and 5000 for skin 3,
        // which leaves the 0 checked at the end.
        prefs->setInt("Money", 5400);
    }
    const std::filesystem::path script = dir / "garage.txt", events = dir / "events.jsonl";
    // Skin0 is asked for twice, before the purchase and after the return to the level; lastObject
    // picks the second answer, which must show it inactive.
    lvtest::writeText(script, "wait-scene 1\n"
                              "wait 0.5\n"
                              "object Skin0\n"
                              "drive-to 4 -6.2\n" // onto the upgrade point: the sheet opens
                              "wait 0.2\n"
                              "press Capacity\n"
                              "wait 0.2\n"
                              "call CanvasUiManager.selection\n"
                              "wait 0.2\n"
                              "press 3\n" // the lock of skin 3: 5000 money
                              "wait 0.2\n"
                              "press back\n"
                              "wait 0.5\n"
                              "object Skin3\n"
                              "object Skin0\n"
                              "dump\n");
    lvtest::ProcessResult p = lvtest::runGame(
        {"--headless", "--data-dir", data, "--events", events.string(), "--script", script.string()});
    ASSERT_EQ(p.status, 0) << p.output;
    const std::vector<Json> run = lvtest::readJsonLines(events);

    std::vector<std::string> scenes;
    for (const Json& e : run)
        if (e.value("kind", "") == "scene") scenes.push_back(e.value("name", ""));
    // The full list is compared, so an extra scene load fails the test as well. Level stands
    // twice: before the shop and after back is pressed.
    EXPECT_EQ(scenes, (std::vector<std::string>{"Start", "Level", "Shop", "Level"}));

    const Json skin3 = lastObject(run, "Skin3"), skin0 = lastObject(run, "Skin0");
    // value() throws on a null Json, so a missing answer has to stop the test here. The defaults
    // below are the opposite of what is expected, so an answer without "active" fails too.
    ASSERT_FALSE(skin3.is_null());
    EXPECT_TRUE(skin3.value("active", false));
    EXPECT_FALSE(skin0.value("active", true));

    Json dump;
    for (const Json& e : run)
        if (e.value("kind", "") == "dump") dump = e;
    ASSERT_FALSE(dump.is_null());
    const std::string saved = dump["progress"].dump();
    EXPECT_NE(saved.find("\"SelectedPlayer\""), std::string::npos) << saved;
    // The folder is opened again after the game has ended, so these values come from what was
    // saved and not from the running game. Every default differs from the value expected, such as
    // -1 for the Money of 0, so a missing key cannot pass.
    std::unique_ptr<lv::PrefsStore> prefs = lv::PrefsStore::open(data);
    EXPECT_EQ(prefs->getInt("SelectedPlayer", -1), 3);
    EXPECT_EQ(prefs->getInt("player3", 0), 3);
    EXPECT_EQ(prefs->getInt("Money", -1), 0);
    EXPECT_EQ(prefs->getFloat("CapacitySliderVal", 0), 1);
    EXPECT_EQ(prefs->getInt("CapacityVal", 0), 7);
}

// A run of the game on a data folder with a script; its events.
std::vector<Json> play(const lvtest::TempDir& dir, const std::string& data, const std::string& name,
                       const std::string& commands) {
    // name keeps the script and events files of several runs apart, while data is passed
    // separately so that runs can share one folder and a later launch finds what an earlier one
    // saved.
    const std::filesystem::path script = dir / (name + ".txt"), events = dir / (name + ".jsonl");
    lvtest::writeText(script, commands);
    lvtest::ProcessResult p = lvtest::runGame(
        {"--headless", "--data-dir", data, "--events", events.string(), "--script", script.string()});
    // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed run
    // the events are still read.
    EXPECT_EQ(p.status, 0) << p.output;
    return lvtest::readJsonLines(events);
}

Json lastDump(const std::vector<Json>& events) {
    Json found;
    for (const Json& e : events)
        if (e.value("kind", "") == "dump") found = e;
    return found;
}

// Won, then quit from the exit pop-up before Next: the next launch plays the next level.
TEST(GarageE2E, AWonLevelQuitBeforeNextIsKeptForTheNextLaunch) {
    lvtest::TempDir dir("lv-garage-e2e");
    const std::string data = (dir / "data").string();
    // The 1700 paid wins the level. Escape is held for one frame so that the game can see the
    // press, then the pop-up's button quits; Next is not pressed. The events are dropped, but play
    // still checks the exit status.
    play(dir, data, "win",
         "wait-scene 1\n"
         "call GameManager.PayCash 1700\n"
         "wait 0.5\n"
         "key down Escape\nframes 1\nkey up Escape\n"
         "press YesExitGame\n"
         "frames 2\n");
    // A second launch on the same data folder, under another name; its script pays nothing, so
    // level 2 has to come from what the first launch saved.
    const Json dump = lastDump(play(dir, data, "again", "wait-scene 1\nwait 0.2\ndump\n"));
    ASSERT_FALSE(dump.is_null());
    EXPECT_EQ(dump["texts"]["LevelText"], "Level 2");
    EXPECT_EQ(dump["texts"]["GoalText"], "0 / 1700");
    EXPECT_EQ(dump["progress"].value("LevelNo", 0), 2);
}

// "Do not allow", then P and Erase: the next launch still hands the ads the player's refusal.
TEST(GarageE2E, TheConsentAnswerOutlivesAnErase) {
    lvtest::TempDir dir("lv-garage-e2e");
    const std::string data = (dir / "data").string();
    // The second wait-scene 1 holds the payment until the consent screen has handed back to the
    // level. The 300 gives the erase some money to remove before MoneyText is checked for 0.
    const std::vector<Json> first = play(dir, data, "erase",
                                         "wait-scene 1\n"
                                         "call GoogleAdMobController.LoadUmpScene\n"
                                         "wait 0.2\n"
                                         "press Decline\n"
                                         "wait-scene 1\n"
                                         "call GameManager.PayCash 300\n"
                                         "key down P\nframes 1\nkey up P\n"
                                         "press Erase\n"
                                         "frames 2\n"
                                         "dump\n");
    const Json erased = lastDump(first);
    ASSERT_FALSE(erased.is_null());
    // The whole progress object is compared, so any key left over besides AdConsent fails the
    // test. The 0 is the answer Decline gave.
    EXPECT_EQ(erased["progress"], Json::parse(R"({"AdConsent": 0})"));
    EXPECT_EQ(erased["texts"]["MoneyText"], "0");

    // One entry for each consent event that carries the flag. The comparison with {false} demands
    // exactly one: none, two or a true fails.
    std::vector<bool> consent;
    // This launch uses the same data folder and its script opens no consent screen, so the refusal
    // has to come from what was saved.
    for (const Json& e : play(dir, data, "next", "wait-scene 1\n"))
        if (e.value("kind", "") == "ads" && e.value("event", "") == "consent" &&
            e.contains("user-has-given-consent"))
            consent.push_back(e["user-has-given-consent"].get<bool>());
    EXPECT_EQ(consent, std::vector<bool>{false});
}

} // namespace

// A press and a refused purchase through the executable: their sounds as "sound" events and their
// motions in the dump's tweens; the upgrade's sparks in its particles.
TEST(GarageE2E, TheDumpShowsThePressesAnswers) {
    lvtest::TempDir dir("lv-feedback-e2e");
    const std::filesystem::path script = dir / "feedback.txt", events = dir / "events.jsonl";
    // Three dumps mark three moments: right after Play, after a refused Capacity and after a paid
    // one. They follow the press at once or two frames later, so that the motions it started are
    // still running. PayCash 400 supplies the upgrade's price.
    lvtest::writeText(script, "wait-scene 0\n"
                              "wait 0.5\n"
                              "press Play\n"
                              "dump\n"
                              "wait-scene 1\n"
                              "drive-to 4 -6.2\n" // the upgrade sheet, with an empty wallet
                              "wait 0.2\n"
                              "press Capacity\n"
                              "frames 2\n"
                              "dump\n"
                              "call GameManager.PayCash 400\n"
                              "press Capacity\n"
                              "frames 2\n"
                              "dump\n");
    lvtest::ProcessResult p = lvtest::runGame({"--headless", "--data-dir", (dir / "data").string(),
                                               "--events", events.string(), "--script", script.string()});
    ASSERT_EQ(p.status, 0) << p.output;
    std::vector<Json> dumps, sounds;
    for (const Json& e : lvtest::readJsonLines(events)) {
        if (e.value("kind", "") == "dump") dumps.push_back(e);
        if (e.value("kind", "") == "sound") sounds.push_back(e);
    }
    // The checks below index dumps 0 to 2, so any other count has to stop the test.
    ASSERT_EQ(dumps.size(), 3u);
    const auto tween = [](const Json& dump, const std::string& kind, const std::string& target) {
        for (const Json& t : dump["tweens"])
            if (t["kind"] == kind && t["target"] == target) return true;
        return false;
    };
    // Unlike tween, which looks in one dump, this searches the sounds of the whole run: it tells
    // that a sound was played, not when.
    const auto heard = [&](const std::string& name, const std::string& source) {
        for (const Json& s : sounds)
            if (s["name"] == name && s["source"] == source) return true;
        return false;
    };
    EXPECT_TRUE(tween(dumps[0], "punch", "Play")) << dumps[0]["tweens"];
    EXPECT_TRUE(heard("click", "Play"));
    EXPECT_TRUE(heard("music_start", "Music"));
    EXPECT_TRUE(heard("music_level", "Music"));
    EXPECT_TRUE(tween(dumps[1], "shake", "Capacity")) << dumps[1]["tweens"];
    // The quotes are part of the search, so the message has to be a complete string in the dumped
    // texts, whichever element shows it.
    EXPECT_NE(dumps[1]["texts"].dump().find("\"not enough coins\""), std::string::npos) << dumps[1]["texts"];
    EXPECT_TRUE(heard("refused", "Capacity"));
    EXPECT_TRUE(tween(dumps[2], "punch", "Capacity")) << dumps[2]["tweens"];
    EXPECT_TRUE(tween(dumps[2], "value", "Fill")) << dumps[2]["tweens"];
    EXPECT_TRUE(heard("upgrade", "UpgradePanel"));
    ASSERT_TRUE(dumps[2]["particles"].contains("UpgradeParticle")) << dumps[2]["particles"];
    // The count is taken two frames after the paid press, while sparks should still be alive; if
    // "live" is missing, the default 0 fails the check.
    EXPECT_GT(dumps[2]["particles"]["UpgradeParticle"].value("live", 0), 0);
}
