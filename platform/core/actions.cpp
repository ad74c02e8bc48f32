#include "platform/core/actions.h"

namespace lv::Actions {

namespace {
struct Entry {
    ActionArg::Kind argument;
    Handler handler;
};
std::map<std::string, Entry, std::less<>>& table() {
    static std::map<std::string, Entry, std::less<>> t;
    return t;
}
} // namespace

void define(std::string name, ActionArg::Kind argument, Handler handler) {
    table().insert_or_assign(std::move(name), Entry{argument, std::move(handler)});
}

bool exists(std::string_view name) {
    return table().find(name) != table().end();
}

ActionArg::Kind argumentOf(std::string_view name) {
    auto it = table().find(name);
    return it == table().end() ? ActionArg::Kind::None : it->second.argument;
}

std::string run(std::string_view name, const ActionArg& arg) {
    auto it = table().find(name);
    if (it == table().end()) return "unknown action " + std::string(name);
    if (it->second.argument != arg.kind) return "wrong argument for " + std::string(name);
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
