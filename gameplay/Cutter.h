// The mower's cutting head and cargo: cuts grass items on contact, stacks a box every 40 (or 63)
// items up to the capacity, turns full, starts sell runs at the sell zone, and applies the upgrades.
#pragma once

#include <cstdint>
#include <vector>

#include "gameplay/CameraFollow.h"
#include "gameplay/GameManager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "platform/ui/ui.h"

namespace game {

class Cutter : public lv::Behaviour<Cutter> {
public:
    static constexpr int ItemsPerBox = 40;       // "Grass": a box at a shared count >= 40
    static constexpr int ItemsPerBoxGrass1 = 63; // "Grass1": a box at a shared count > 62
    static constexpr float StackStep = 0.12f;
    static constexpr int MeterFactor = 40;
    static constexpr float MarkerGrowth = 0.4f;
    static constexpr float SellInterval = 0.1f;
    static constexpr float CameraUpHeight = 4.0f;
    static constexpr float CameraDownHeight = 2.74f;
    static constexpr float BoxPop = 0.3f; // a new box, the full marker, the emptied meter swell
    static constexpr float BoxPopTime = 0.2f;
    static constexpr float FullPopTime = 0.35f;
    static constexpr std::int64_t FullMilliseconds = 40;
    static constexpr std::int64_t SplashMilliseconds = 250;

    lv::Ref<lv::Slider> persentage;
    lv::Ref<lv::Slider> persentage1;
    lv::Ref<GameManager> mGameManager;
    lv::Ref<CameraFollow> mCameraFollow;
    float percentageVal = 0;
    float percentageVal1 = 0;
    float speed = 0;
    std::vector<lv::Ref<lv::ParticleSystem>> cuttingGrass;
    int grassCount = 0;
    int grassBoxCount = 0;
    int capacityVal = 0;

private:
    int l = -1;

public:
    lv::Ref<lv::Transform> grassBoxPos;
    lv::Ref<lv::Transform> blade;
    lv::Ref<lv::GameObject> grassBoxPrefab;
    lv::Ref<lv::GameObject> overLoadBox;
    lv::Ref<lv::GameObject> arrow;
    lv::Ref<lv::GameObject> vtitl;
    float i = 0;
    bool canCut = true;
    std::vector<lv::Ref<lv::GameObject>> grassBoxesList;
    lv::Ref<lv::AudioSource> cuttingAudio;
    lv::Ref<lv::ParticleSystem> splash; // thrown up where the mower meets the water
    static inline lv::Ref<Cutter> Instance;

    void start() override;
    void update() override;
    void onContactStart(lv::GameObject& other) override;
    void onContactStop(lv::GameObject& other) override;

    void IncreaseCapacity(int increaseVal);
    void IncreaseBladeLength(float increaseVal);
    void IncreaseBladeSpeed(int increaseVal);
    void vtost();

    bool selling() const { return isInvoking(); } // a sell run is going

private:
    void Sell();
    void cut(lv::GameObject& item, float& meterValue, const lv::Ref<lv::Slider>& meter, bool grass1);
    void makeBox();
};

} // namespace game
