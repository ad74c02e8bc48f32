// A list of listeners, the one kind the engine and its services use: a UI event, an ad's events, the
// app's state, the engine's scene loads. Listeners run in the order they were added; a raise runs the
// ones present when it began (a listener may add or remove listeners, which counts from the next
// raise). add returns a token that remove takes.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace lv {

template <class... Args> class Signal {
public:
    using Listener = std::function<void(Args...)>;
    using Token = int;

    Token add(Listener listener) {
        const Token token = next_++;
        listeners_.emplace_back(token, std::move(listener));
        return token;
    }
    void operator+=(Listener listener) { add(std::move(listener)); }
    void remove(Token token) {
        std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
    }
    void clear() { listeners_.clear(); }
    bool empty() const { return listeners_.empty(); }
    size_t size() const { return listeners_.size(); }

    void raise(Args... args) const {
        const auto listeners = listeners_;
        for (const auto& entry : listeners)
            if (entry.second) entry.second(args...);
    }
    // Each listener under a guard of the caller's: guard(listener) runs it (and catches what it throws).
    template <class Guard> void raiseEach(Guard&& guard, Args... args) const {
        const auto listeners = listeners_;
        for (const auto& entry : listeners)
            if (entry.second) guard([&] { entry.second(args...); });
    }

private:
    std::vector<std::pair<Token, Listener>> listeners_;
    Token next_ = 1;
};

} // namespace lv
