/*
 * Flies a pool of icon copies from the effect to its target. The pool is built in awake from the
 * first child, and Collect reuses it: each icon scatters, then flies after a staggered delay and
 * reports a step as it lands. One last delayed call runs the completion callback and hides the
 * icons.
 */
#include "gameplay/CollectAnimation.h"

#include "platform/audio/audio_source.h"
#include "platform/math/math.h"
#include "platform/tween/tween.h"

namespace game {

namespace {

// A uniform random point of the unit ball.
lv::Vec3 insideUnitSphere() {
    for (;;) {
        const lv::Vec3 p(lv::Random::range(-1.0f, 1.0f), lv::Random::range(-1.0f, 1.0f),
                         lv::Random::range(-1.0f, 1.0f));
        // Points outside the ball are drawn again, which keeps the spread uniform; about half of
        // the draws from the cube are kept.
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

} // namespace

template <class Derived> void CoinFlight<Derived>::awake() {
    Derived::instance = static_cast<Derived&>(*this);
    lv::Transform* first = this->transform().child(0);
    if (!first) throw lv::MissingReference("no icon template under \"" + this->gameObject().name + "\"");
    lv::GameObject& iconTemplate = first->gameObject();
    iconTemplate.setActive(false);
    icons.clear();
    for (int i = 0; i < amount; ++i) {
        lv::GameObject& icon = lv::instantiate(iconTemplate, &this->gameObject());
        icon.setActive(false);
        icons.emplace_back(icon.transform());
    }
}

template <class Derived>
void CoinFlight<Derived>::Collect(std::function<void()> onComplete, std::function<void(float)> onStep) {
    const lv::Vec3 to = target->position();
    // Measured from the effect itself, so all icons fly equally long wherever they scattered.
    const float duration = glm::distance(this->transform().position(), to) / FlightSpeed;
    const size_t n = icons.size();

    for (size_t i = 0; i < n; ++i) {
        lv::Transform& icon = *icons[i];
        icon.gameObject().setActive(true);
        icon.setLocalPosition(lv::Vec3(0, 0, 0));
        lv::Tweens::moveLocal(icon, insideUnitSphere() * radius, ScatterTime);
        // With 10 icons the steps run from 0 through 0.1 up to 0.9; 1 is never reported, so the
        // end must be taken from onComplete.
        const float p = static_cast<float>(i) / static_cast<float>(n);
        lv::Tweens::move(icon, to, duration)
            .setDelay(ScatterTime + Stagger * static_cast<float>(i))
            .onComplete([onStep, p, arrived = lv::Ref<lv::Transform>(icon), wallet = target] {
                if (onStep) onStep(p);
                if (lv::Transform* t = arrived.get())
                    if (auto* clink = t->gameObject().getComponent<lv::AudioSource>()) clink->play();
                // The counter pops as each coin lands.
                if (lv::Transform* counter = wallet.get())
                    lv::Tweens::punchScale(*counter, WalletPop, WalletPopTime);
            });
    }

    // The last icon is due one Stagger earlier, since its delay uses n - 1, so hiding comes after
    // the landings; with no icons onComplete still runs.
    lv::Tweens::delayedCall(
        duration + ScatterTime + Stagger * static_cast<float>(n),
        [self = lv::Ref<Derived>(static_cast<Derived&>(*this)), onComplete] {
            // The effect went with its scene: nothing left to finish.
            Derived* effect = self.get();
            if (!effect) return;
            if (onComplete) onComplete();
            for (const lv::Ref<lv::Transform>& icon : effect->icons)
                if (lv::Transform* t = icon.get()) t->gameObject().setActive(false);
        },
        true);
}

// The member bodies live in this source, so each effect type needs its instantiation here to link.
template class CoinFlight<CollectAnimation>;
template class CoinFlight<CollectAnimation1>;
template class CoinFlight<CollectAnimation2>;

} // namespace game
