#include "analytics/gameanalytics.h"

#include <string>

#include "gameplay/CanvasUiManager.h"
#include "platform/sdk/analytics/analytics.h"

namespace ProgressionAnalytics = lv::sdk::ProgressionAnalytics;
using Status = ProgressionAnalytics::Status;

namespace {

// The level number shown to the player, in decimal.
std::string shownLevel() {
    return std::to_string(CanvasUiManager::Instance->currentLevelNo);
}

} // namespace

void gameanalytics::start() {
    Instance = *this;
    ProgressionAnalytics::initialize();
    ProgressionAnalytics::subscribeAdRevenue(RevenueNetwork);
    engine().dontDestroyOnLoad(gameObject());
}

void gameanalytics::OnlevelStart() {
    ProgressionAnalytics::addProgressionEvent(Status::Start, "MowrStart" + shownLevel());
}

void gameanalytics::OnlevelComplete() {
    const std::string level = shownLevel();
    ProgressionAnalytics::addProgressionEvent(Status::Complete, "MowrComplete" + level);
    lv::Log::info(level);
}

void gameanalytics::OnlevelFail() {
    const std::string level = shownLevel();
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
