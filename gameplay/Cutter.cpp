/*
 * Runs the mower's loop of cutting, carrying and selling, driven by contacts. Grass feeds one item
 * counter, a full counter stacks a box, and a full stack stops the cutting until the sell zone
 * starts a repeating timer that sends the boxes off one at a time. canCut, grassBoxesList,
 * grassBoxCount and the index l carry the state between these steps and must stay in agreement.
 * Upgrades change the live values and store them, and start() reads them back.
 */
#include "gameplay/Cutter.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "gameplay/CameraFollow.h"
#include "gameplay/GameManager.h"
#include "gameplay/GrassBox.h"
#include "gameplay/RandomLevelGenerator.h"
#include "gameplay/SavedProgress.h"
#include "platform/core/compat.h"
#include "platform/device/vibration.h"
#include "platform/math/math.h"
#include "platform/tween/tween.h"

namespace game {

namespace {
void setMarkers(const Cutter& cutter, bool shown) {
    cutter.overLoadBox->setActive(shown);
    cutter.arrow->setActive(shown);
    cutter.vtitl->setActive(shown);
}
} // namespace

void Cutter::start() {
    capacityVal = saved::read(saved::CapacityVal);
    // One meter unit is one cut item, so the maximum is boxes times items: a capacity of 5 gives 5
    // * 40 = 200.
    persentage->setMaxValue(static_cast<float>(capacityVal) * MeterFactor);
    lv::Log::info(std::to_string(capacityVal));

    lv::Transform& marker = overLoadBox->transform();
    lv::Vec3 markerScale = marker.localScale();
    markerScale.y = saved::read(saved::OverLoadBoxScale);
    marker.setLocalScale(markerScale);

    const float bladeLength = saved::read(saved::BladeLengthVal);
    lv::Log::info(fmt::format("{}BladeLengthSaved", lv::shortestText(bladeLength)));
    lv::Vec3 bladeScale = blade->localScale();
    bladeScale.x = bladeLength;
    blade->setLocalScale(bladeScale);

    speed = saved::read(saved::BladeSpeedVal);
    Instance = this;
}

void Cutter::update() {
    if (canCut) transform().rotateAroundLocal(lv::math::Right, speed * lv::Time::deltaTime());
    // The list keeps its entries through a whole sell run, so a full mower cuts again only once
    // the last box has been sent.
    if (grassBoxesList.empty()) canCut = true;
}

void Cutter::onContactStart(lv::GameObject& other) {
    if (other.compareTag("Grass") && canCut) cut(other, percentageVal, persentage, false);
    if (other.compareTag("Grass1") && canCut) cut(other, percentageVal1, persentage1, true);
    if (other.compareTag("UpgradePoint")) mGameManager->OpenUpgradePanel();
    if (other.compareTag("CameraUp")) mCameraFollow->height = CameraUpHeight;
    if (other.compareTag("CameraDown")) mCameraFollow->height = CameraDownHeight;
    if (other.compareTag("Water")) {
        if (lv::ParticleSystem* drops = splash.get()) {
            drops->transform().setPosition(transform().position());
            drops->play();
        }
        cuttingAudio->playOneShot({"splash", 0.8f});
        lv::Vibration::vibrate(SplashMilliseconds);
        mCameraFollow->setEnabled(false);
        mGameManager->RetryGame();
    }
    if (other.compareTag("SellPoint")) {
        setMarkers(*this, false);
        percentageVal = 0;
        persentage->setValue(0);
        percentageVal1 = 0;
        persentage1->setValue(0);
        // Re-entering during a run must neither reorder the boxes still to go nor start a second timer.
        if (selling()) return;
        // Boxes are stored bottom first; reversing puts the top one at index 0, so the stack
        // unloads from the top.
        std::reverse(grassBoxesList.begin(), grassBoxesList.end());
        if (!grassBoxesList.empty()) invokeRepeating(&Cutter::Sell, SellInterval, SellInterval);
    }
}

void Cutter::cut(lv::GameObject& item, float& meterValue, const lv::Ref<lv::Slider>& meter, bool grass1) {
    cuttingAudio->play();
    // at() throws when levelNumber has no entry, so cuttingGrass needs a particle system for each
    // level number in use.
    cuttingGrass.at(static_cast<size_t>(RandomLevelGenerator::instance->levelNumber))->play();
    grassCount += 1;
    meterValue += 1;
    meter->setValue(meterValue);
    // Both kinds of grass share grassCount, and the item just cut picks the limit. From a count of
    // 45, a Grass1 item makes 46 and no box, while a Grass item makes 46 >= 40 and completes one.
    if (grass1 ? grassCount >= ItemsPerBoxGrass1 : grassCount >= ItemsPerBox) makeBox();
    item.setActive(false);
}

void Cutter::makeBox() {
    lv::GameObject& box = lv::instantiate(*grassBoxPrefab, grassBoxPos->position(), grassBoxPos->rotation());
    grassBoxesList.emplace_back(box);
    lv::Transform& t = box.transform();
    t.setParent(grassBoxPos->parent(), true);
    // Set after the parent, since the offset is in the parent's space. i is the height of the next
    // box: the third one sits 2 * 0.12 = 0.24 above grassBoxPos.
    t.setLocalPosition(grassBoxPos->localPosition() + lv::Vec3(0, i, 0));
    t.setLocalScale(grassBoxPos->localScale());

    i += StackStep;
    grassCount = 0;
    grassBoxCount += 1;
    lv::Tweens::punchScale(t, BoxPop, BoxPopTime);
    cuttingAudio->playOneShot({"box_made", 0.16f});
    if (grassBoxCount >= capacityVal) {
        setMarkers(*this, true);
        canCut = false;
        lv::Tweens::punchScale(overLoadBox->transform(), BoxPop, FullPopTime);
        cuttingAudio->playOneShot({"load_full", 0.45f});
        lv::Vibration::vibrate(FullMilliseconds);
    }
}

// One timer tick sends one box. l starts at -1 and steps first, so the ticks visit 0, 1, 2;
// grassBoxCount is the number still to go, and with three boxes the third tick brings it to 0 and
// ends the run. A box finished during the run is appended and counted, so the same run reaches it
// too.
void Cutter::Sell() {
    l += 1;
    if (lv::GameObject* box = grassBoxesList.at(static_cast<size_t>(l)).get())
        if (GrassBox* grassBox = box->getComponent<GrassBox>()) grassBox->sell = true;
    i -= StackStep;
    grassBoxCount -= 1;
    if (grassBoxCount == 0) {
        cancelInvoke();
        grassBoxesList = {};
        canCut = true;
        l = -1;
        cuttingAudio->playOneShot({"sale_done", 0.6f});
        lv::Tweens::punchScale(persentage->transform(), BoxPop, FullPopTime);
    }
}

void Cutter::onContactStop(lv::GameObject& other) {
    if (other.compareTag("UpgradePoint"))
        lv::Ref<GameManager>(lv::findObjectOfType<GameManager>())->CloseUpgradePanel();
}

void Cutter::vtost() {
    vtitl->setActive(false);
}

void Cutter::IncreaseCapacity(int increaseVal) {
    capacityVal = lv::math::addSaturated(capacityVal, increaseVal);
    lv::Transform& marker = overLoadBox->transform();
    lv::Vec3 markerScale = marker.localScale();
    markerScale.y += MarkerGrowth;
    marker.setLocalScale(markerScale);
    saved::write(saved::CapacityVal, capacityVal);
    persentage->setMaxValue(static_cast<float>(capacityVal) * MeterFactor);
    saved::write(saved::OverLoadBoxScale, markerScale.y);
}

// Builds on the blade's live scale, so start() must have restored the saved length first.
void Cutter::IncreaseBladeLength(float increaseVal) {
    lv::Vec3 bladeScale = blade->localScale();
    bladeScale.x += increaseVal;
    blade->setLocalScale(bladeScale);
    lv::Log::info(fmt::format("{}BladeLengthSaving", lv::shortestText(bladeScale.x)));
    saved::write(saved::BladeLengthVal, bladeScale.x);
}

void Cutter::IncreaseBladeSpeed(int increaseVal) {
    speed += static_cast<float>(increaseVal);
    saved::write(saved::BladeSpeedVal, speed);
}

} // namespace game
