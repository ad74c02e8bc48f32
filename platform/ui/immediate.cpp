#include "platform/ui/immediate.h"

#include <algorithm>

namespace lv::immediate {

namespace {
struct State {
    std::vector<Control> current;
    std::vector<Control> last;
    std::vector<std::string> clicks; // labels clicked, for the next layout
};
State& state() {
    static State s;
    return s;
}
} // namespace

bool button(Vec2 position, Vec2 size, std::string_view label) {
    State& s = state();
    s.current.push_back({std::string(label), position, size});
    auto it = std::find(s.clicks.begin(), s.clicks.end(), label);
    if (it == s.clicks.end()) return false;
    s.clicks.erase(it);
    return true;
}

void beginLayout() {
    State& s = state();
    s.last = std::move(s.current);
    s.current.clear();
}

const std::vector<Control>& controls() {
    State& s = state();
    return s.current.empty() ? s.last : s.current;
}

bool click(std::string_view label) {
    State& s = state();
    const auto& laid = controls();
    if (std::none_of(laid.begin(), laid.end(), [&](const Control& c) { return c.label == label; }))
        return false;
    s.clicks.emplace_back(label);
    return true;
}

bool clickAt(Vec2 p) {
    for (const Control& c : controls())
        if (p.x >= c.position.x && p.y >= c.position.y && p.x <= c.position.x + c.size.x &&
            p.y <= c.position.y + c.size.y)
            return click(c.label);
    return false;
}

} // namespace lv::immediate
