// Facade of the progression analytics service: level start, complete and fail, and the screen shown.
#pragma once

#include "platform/core/core.h"

namespace game {

class gameanalytics : public lv::Behaviour<gameanalytics> {
public:
    static constexpr const char* RevenueNetwork = "MAX"; // the mediation network whose ad revenue it reports

    static inline lv::Ref<gameanalytics> Instance;

    void start() override;

    // The level number is the one shown to the player.
    void OnlevelStart(int levelNo);
    void OnlevelComplete(int levelNo);
    void OnlevelFail(int levelNo);
    void SplashPage();
    void ShopPage();
    void SkinPage();
    void RatePage();
    void GiftPage();
    void SpecharPage();
};

} // namespace game
