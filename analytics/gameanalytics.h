// Facade of the progression analytics service: level start, complete and fail, and the screen shown.
#pragma once

#include "platform/core/core.h"

class gameanalytics : public lv::Behaviour<gameanalytics> {
public:
    static constexpr const char* RevenueNetwork = "MAX"; // the mediation network whose ad revenue it reports

    static inline lv::Ref<gameanalytics> Instance;

    void start() override;

    void OnlevelStart();
    void OnlevelComplete();
    void OnlevelFail();
    void SplashPage();
    void ShopPage();
    void SkinPage();
    void RatePage();
    void GiftPage();
    void SpecharPage();
};
