/*
 * Holds the table from action name to argument kind and handler. The header's define templates
 * wrap component methods as handlers and store them through define here; the wrappers for numbers
 * call checkInt or checkFloat before their cast. Errors travel back as text, empty meaning
 * success.
 */
#include "platform/core/actions.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/core/compat.h"

namespace lv::Actions {

namespace {
struct Entry {
    ActionArg::Kind argument;
    Handler handler;
};
std::map<std::string, Entry, std::less<>>& table() {
    // Built on first use, so define also works during static initialisation.
    static std::map<std::string, Entry, std::less<>> t;
    return t;
}
} // namespace

void define(std::string name, ActionArg::Kind argument, Handler handler) {
    // Defining a name again replaces its earlier entry.
    table().insert_or_assign(std::move(name), Entry{argument, std::move(handler)});
}

bool exists(std::string_view name) {
    return table().find(name) != table().end();
}

ActionArg::Kind argumentOf(std::string_view name) {
    auto it = table().find(name);
    // None also stands for an unknown name; exists tells the two apart.
    return it == table().end() ? ActionArg::Kind::None : it->second.argument;
}

std::string run(std::string_view name, const ActionArg& arg) {
    auto it = table().find(name);
    if (it == table().end()) return "unknown action " + std::string(name);
    if (it->second.argument != arg.kind) return "wrong argument for " + std::string(name);
    // Must come before the handler, since detail::target dereferences the current engine.
    if (!Engine::current()) return "no engine is running";
    return it->second.handler(arg);
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& [name, entry] : table())
        out.push_back(name);
    return out;
}

} // namespace lv::Actions

namespace lv::Actions::detail {

std::string checkInt(double number) {
    // Compared as doubles, which hold every int exactly.
    constexpr double Lowest = std::numeric_limits<int>::min();
    constexpr double Highest = std::numeric_limits<int>::max();
    // Casting a number outside int's range is undefined, so 2147483648 stops here; 2.5 passes on
    // to the next check, and 3.0 passes both.
    if (!std::isfinite(number) || number < Lowest || number > Highest)
        return fmt::format("argument {} is out of range: it takes a whole number from {} to {}",
                           shortestText(number), shortestText(Lowest), shortestText(Highest));
    if (number != std::trunc(number))
        return fmt::format("argument {} is not a whole number", shortestText(number));
    return "";
}

std::string checkFloat(double number) {
    constexpr double Highest = std::numeric_limits<float>::max();
    if (!std::isfinite(number) || std::abs(number) > Highest)
        return fmt::format("argument {} is out of range: it takes a number within +-{}", shortestText(number),
                           shortestText(Highest));
    return "";
}

} // namespace lv::Actions::detail
