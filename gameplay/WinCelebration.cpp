/*
 * Starts the count-up, the confetti, the sound and the buzz when the panel is enabled, then
 * redraws the confetti in lateUpdate by copying each live particle onto a UI image.
 */
#include "gameplay/WinCelebration.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "gameplay/Feedback.h"
#include "platform/device/vibration.h"
#include "platform/tween/tween.h"

namespace game {

namespace {
constexpr std::int64_t BuzzMilliseconds = 120;

std::string earned(int amount) {
    return fmt::format("+{}", amount);
}
} // namespace

void WinCelebration::onEnable() {
    const int total = game ? game->tempMoneyCount : 0;
    shown_ = 0;
    if (lv::Text* t = earnings.get()) {
        t->text = earned(0);
        lv::Tweens::value(t->transform(), 0, static_cast<float>(total), CountTime,
                          [self = lv::Ref<WinCelebration>(*this)](float v) {
                              WinCelebration* w = self.get();
                              if (!w || !w->earnings) return;
                              w->shown_ = static_cast<int>(std::lround(v));
                              w->earnings->text = earned(w->shown_);
                          })
            .onComplete([t = lv::Ref<lv::Text>(*t)] {
                if (lv::Text* text = t.get()) feedback::pop(text->transform());
            });
    }
    if (lv::ParticleSystem* c = confetti.get()) c->play();
    feedback::sound(gameObject(), "win", 1.2f);
    lv::Vibration::vibrate(BuzzMilliseconds);
}

void WinCelebration::lateUpdate() {
    const lv::ParticleSystem* c = confetti.get();
    const size_t live = c ? c->particles().size() : 0;
    // Image i draws particle i. With 3 live particles and 5 images, images 3 and 4 are hidden;
    // particles beyond the last image are not drawn.
    for (size_t i = 0; i < pieces.size(); ++i) {
        lv::Image* piece = pieces[i].get();
        if (!piece) continue;
        const bool shows = i < live;
        if (piece->gameObject().activeSelf() != shows) piece->gameObject().setActive(shows);
        if (!shows) continue;
        const lv::ParticleSystem::Particle& p = c->particles()[i];
        piece->transform().setPosition(lv::Vec3(p.position.x, p.position.y, 0));
        lv::Vec4 colour = colours.empty() ? p.color : colours[i % colours.size()];
        // Opacity stays full for the first half of a particle's life, then falls evenly to zero:
        // at three quarters the factor is 2 * 0.25 = 0.5.
        colour.w *= std::clamp(2.0f * (1.0f - p.age / p.lifetime), 0.0f, 1.0f); // fades out late
        piece->color = colour;
    }
}

} // namespace game
