// Full-screen ads on the ads sandbox, loaded and shown through a session: the services opened with ads
// that load at once, last a second and wait for the player at their end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/session.h"
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/sdk.h"

namespace lvtest {

// The services' settings: files in dir, ads at once, one second long, waiting for the player.
inline lv::sdk::OpenSettings waitingAds(const std::filesystem::path& dir) {
    return {dir, {{"ads.latency", "0"}, {"ads.wait", "on"}, {"ads.duration", "1"}}, 0};
}

// A rewarded ad shown and played for a while; it counts the rewards it pays.
struct RewardedShow {
    std::shared_ptr<lv::sdk::ads::RewardedAd> ad;
    int rewards = 0;

    RewardedShow() = default;
    RewardedShow(const RewardedShow&) = delete; // the reward callback holds this
    RewardedShow& operator=(const RewardedShow&) = delete;

    // Loads the ad (two frames), shows it and plays seconds of it; call in ASSERT_NO_FATAL_FAILURE.
    void play(app::Session& session, double seconds) {
        namespace ads = lv::sdk::ads;
        ads::RewardedAd::load(ads::unitId("rewarded"), {}, [this](auto loaded, const auto&) { ad = loaded; });
        session.step();
        session.step();
        ASSERT_TRUE(ad) << "the rewarded ad did not load";
        ad->show([this](const ads::Reward&) { ++rewards; });
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i)
            session.step();
    }
};

// An interstitial loaded (two frames) and shown through a session; call in ASSERT_NO_FATAL_FAILURE.
inline void showInterstitial(app::Session& session, std::shared_ptr<lv::sdk::ads::InterstitialAd>& ad) {
    namespace ads = lv::sdk::ads;
    ads::InterstitialAd::load(ads::unitId("interstitial"), {},
                              [&ad](auto loaded, const auto&) { ad = loaded; });
    session.step();
    session.step();
    ASSERT_TRUE(ad) << "the interstitial did not load";
    ad->show();
    ASSERT_TRUE(ads::showing());
}

} // namespace lvtest
