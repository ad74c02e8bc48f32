/*
 * Passes level progress and the page on show to the progression analytics service. Starting the
 * component publishes it as the shared instance and initializes the service, so the reporting
 * calls belong after that. Level events carry the number inside their name, while the page calls
 * all write the same custom dimension.
 */
#include "analytics/gameanalytics.h"

#include <string>

#include <fmt/format.h>

#include "platform/sdk/analytics/analytics.h"

namespace game {

namespace ProgressionAnalytics = lv::sdk::ProgressionAnalytics;
using Status = ProgressionAnalytics::Status;

void gameanalytics::start() {
    // A component that starts later replaces this one as the shared instance.
    Instance = *this;
    ProgressionAnalytics::initialize();
    ProgressionAnalytics::subscribeAdRevenue(RevenueNetwork);
    engine().dontDestroyOnLoad(gameObject());
}

void gameanalytics::OnlevelStart(int levelNo) {
    ProgressionAnalytics::addProgressionEvent(Status::Start, fmt::format("MowrStart{}", levelNo));
}

void gameanalytics::OnlevelComplete(int levelNo) {
    const std::string level = std::to_string(levelNo);
    // Level 7 completes as "MowrComplete7" but started as "MowrStart7", so only the number links
    // the two.
    ProgressionAnalytics::addProgressionEvent(Status::Complete, "MowrComplete" + level);
    lv::Log::info(level);
}

void gameanalytics::OnlevelFail(int levelNo) {
    const std::string level = std::to_string(levelNo);
    ProgressionAnalytics::addProgressionEvent(Status::Fail, "MowrFail" + level);
    lv::Log::info(level);
}

void gameanalytics::SplashPage() {
    ProgressionAnalytics::setCustomDimension01("MWSplash");
    lv::Log::info("gameanalytic splash");
}

void gameanalytics::ShopPage() {
    ProgressionAnalytics::setCustomDimension01("MWShop");
}

void gameanalytics::SkinPage() {
    ProgressionAnalytics::setCustomDimension01("MWSkin");
}

void gameanalytics::RatePage() {
    ProgressionAnalytics::setCustomDimension01("MWRate");
}

void gameanalytics::GiftPage() {
    ProgressionAnalytics::setCustomDimension01("MWGift");
}

void gameanalytics::SpecharPage() {
    ProgressionAnalytics::setCustomDimension01("MWSpechar");
}

} // namespace game
