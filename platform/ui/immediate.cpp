/*
 * Keeps one process-wide list of laid-out controls and a queue of clicks, and pairs them by label,
 * occurrence and pass number. A click is stamped for the next pass; beginLayout() opens that pass,
 * and button() hands the click over as the matching control is laid out.
 */
#include "platform/ui/immediate.h"

#include <algorithm>
#include <cstdint>

namespace lv::immediate {

namespace {
struct Click {
    std::string label;
    int occurrence;     // which of the controls with this label, in layout order
    std::uint64_t pass; // the layout that takes it
};
struct State {
    std::vector<Control> laid; // the latest layout
    std::vector<Click> clicks;
    std::uint64_t pass = 0;
};
State& state() {
    static State s;
    return s;
}
int occurrence(const State& s, size_t index) {
    return static_cast<int>(std::count_if(s.laid.begin(), s.laid.begin() + static_cast<std::ptrdiff_t>(index),
                                          [&](const Control& c) { return c.label == s.laid[index].label; }));
}
// Taking min and max of both corners lets a control with a negative size be hit as well; the edges
// count as inside.
bool contains(const Control& c, Vec2 p) {
    const Vec2 lo = glm::min(c.position, c.position + c.size);
    const Vec2 hi = glm::max(c.position, c.position + c.size);
    return p.x >= lo.x && p.y >= lo.y && p.x <= hi.x && p.y <= hi.y;
}
void queue(State& s, size_t index) {
    // A click queued during pass 7 is stamped 8, the number beginLayout() sets next.
    s.clicks.push_back({s.laid[index].label, occurrence(s, index), s.pass + 1});
}
} // namespace

bool button(Vec2 position, Vec2 size, std::string_view label) {
    State& s = state();
    s.laid.push_back({std::string(label), position, size});
    const int nth = occurrence(s, s.laid.size() - 1);
    auto it = std::find_if(s.clicks.begin(), s.clicks.end(), [&](const Click& c) {
        return c.pass == s.pass && c.occurrence == nth && c.label == label;
    });
    if (it == s.clicks.end()) return false;
    // One click is used per call. Of two queued on the same control, the second stays behind and
    // the next beginLayout() drops it.
    s.clicks.erase(it);
    return true;
}

void beginLayout() {
    State& s = state();
    ++s.pass;
    s.laid.clear();
    std::erase_if(s.clicks, [&](const Click& c) { return c.pass < s.pass; });
}

const std::vector<Control>& controls() {
    return state().laid;
}

bool click(std::string_view label) {
    State& s = state();
    for (size_t i = 0; i < s.laid.size(); ++i) {
        if (s.laid[i].label != label) continue;
        queue(s, i);
        return true;
    }
    return false;
}

const Control* controlAt(Vec2 p) {
    const State& s = state();
    // Walks from the last control to the first; testing before decrementing keeps the unsigned
    // index from wrapping below zero.
    for (size_t i = s.laid.size(); i-- > 0;)
        if (contains(s.laid[i], p)) return &s.laid[i];
    return nullptr;
}

bool clickAt(Vec2 p) {
    State& s = state();
    const Control* c = controlAt(p);
    if (!c) return false;
    queue(s, static_cast<size_t>(c - s.laid.data()));
    return true;
}

void reset() {
    State& s = state();
    s.laid.clear();
    s.clicks.clear();
}

} // namespace lv::immediate
