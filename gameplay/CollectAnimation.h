// Coin flight: a burst of coin icons scatters from this object and flies, one after another, to the
// target; each clinks on arrival. Three classes share one procedure so each use has its own pool.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/core.h"

namespace game {

// The shared procedure; Derived supplies the static instance.
template <class Derived> class CoinFlight : public lv::Behaviour<Derived> {
public:
    static constexpr float ScatterTime = 0.1f;
    static constexpr float FlightSpeed = 2000.0f;
    static constexpr float WalletPop = 0.2f; // the counter swells as each coin lands
    static constexpr float WalletPopTime = 0.15f;
    static constexpr float Stagger = 0.05f;

    lv::Ref<lv::Transform> target;
    int amount = 10;
    float radius = 10;
    std::vector<lv::Ref<lv::Transform>> icons;

    void awake() override;
    void Collect(std::function<void()> onComplete, std::function<void(float)> onStep);
};

class CollectAnimation : public CoinFlight<CollectAnimation> {
public:
    static inline lv::Ref<CollectAnimation> instance;
};

class CollectAnimation1 : public CoinFlight<CollectAnimation1> {
public:
    static inline lv::Ref<CollectAnimation1> instance;
};

class CollectAnimation2 : public CoinFlight<CollectAnimation2> {
public:
    static inline lv::Ref<CollectAnimation2> instance;
};

extern template class CoinFlight<CollectAnimation>;
extern template class CoinFlight<CollectAnimation1>;
extern template class CoinFlight<CollectAnimation2>;

} // namespace game
