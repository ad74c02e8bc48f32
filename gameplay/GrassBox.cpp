/*
 * Finds both destinations by a scene search at start, then idles until sell is set, by Sell() or
 * directly by Cutter.
 */
#include "gameplay/GrassBox.h"

#include "gameplay/SellPoint.h"

namespace game {

void GrassBox::start() {
    sellPointPos = lv::Ref<SellPoint>(lv::findObjectOfType<SellPoint>())->transform();
    midPos = lv::Ref<lv::GameObject>(lv::findObject("MidPos"))->transform();
}

void GrassBox::update() {
    if (!sell) return;
    const float step = animSpeed * lv::Time::deltaTime();
    lv::Transform& t = transform();
    if (glm::distance(t.position(), midPos->position()) > ArrivalDistance && go) {
        t.setPosition(lv::math::moveTowards(t.position(), midPos->position(), step));
    } else {
        // Latches the second leg; otherwise a box more than 0.1 beyond MidPos would turn back to
        // it.
        go = false;
        t.setPosition(lv::math::moveTowards(t.position(), sellPointPos->position(), step));
    }
}

void GrassBox::Sell() {
    sell = true;
}

} // namespace game
