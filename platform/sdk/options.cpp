// The options of the services: one table, made from every service's row, of names, defaults, checks
// and the values set.
#include <map>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/core/text.h"
#include "platform/sdk/hub.h"

namespace lv::sdk {

namespace {

// Holds three levels: the value in force, the default that resetOptions returns to, and the
// service's own default that clearDefaults brings back.
struct OptionEntry {
    OptionInfo info; // its defaultValue: the default now (the run's, or the service's own)
    OptionCheck check;
    std::function<void(const std::string&)> apply;
    std::string value;
    std::string ownDefault; // the service's
    const Service* service = nullptr;
};

struct OptionTable {
    std::map<std::string, OptionEntry, std::less<>> entries;
    // The names in the order they were defined; the map sorts by name and would lose it.
    std::vector<std::string> order;
    void define(const Service& service) {
        Registry registry{[this, &service](OptionInfo info, OptionCheck check,
                                           std::function<void(const std::string&)> apply) {
            // Copied first, because info is moved into the entry on the next line and the name is
            // needed twice after that.
            const std::string name = info.name;
            OptionEntry e{std::move(info), std::move(check), std::move(apply), {}, {}, &service};
            e.value = e.ownDefault = e.info.defaultValue;
            order.push_back(name);
            entries.emplace(name, std::move(e));
        }};
        service.options(registry);
    }
    OptionTable() {
        for (const Service* service : serviceList())
            define(*service);
    }
};
// Guards the table. It is not recursive, so neither a check nor a service's options function,
// which both run under it, may call back into the functions here.
std::mutex optionMutex;
// Built on first use from each service in the list. Callers hold optionMutex for this call and for
// as long as they use the result.
OptionTable& table() {
    static OptionTable t;
    return t;
}

} // namespace

// An unknown name is a mistake in the program, so it throws, whereas checkOption answers with a
// text. The value is returned as a copy, since another thread may change it once the lock is gone.
std::string option(std::string_view name) {
    std::lock_guard lock(optionMutex);
    auto it = table().entries.find(name);
    if (it == table().entries.end()) throw std::logic_error("no SDK option " + std::string(name));
    return it->second.value;
}

bool optionOn(std::string_view name) {
    return option(name) == "on";
}

// A value that does not parse as a number gives 0.
double optionNumber(std::string_view name) {
    double v = 0;
    return lv::text::parseNumber(option(name), v) ? v : 0;
}

std::string checkOption(std::string_view name, std::string_view value) {
    std::lock_guard lock(optionMutex);
    auto it = table().entries.find(name);
    if (it == table().entries.end()) return "unknown SDK option \"" + printableExcerpt(name) + "\"";
    if (std::string problem = it->second.check(value); !problem.empty())
        return std::string(name) + " takes " + problem;
    return "";
}

// A refused value changes nothing.
std::string setOption(std::string_view name, std::string_view value) {
    if (std::string error = checkOption(name, value); !error.empty()) return error;
    std::function<void(const std::string&)> apply;
    std::string v(value);
    {
        std::lock_guard lock(optionMutex);
        // The name needs no second test, as checkOption has just found it. The lock was released
        // in between, so the entry must not be forgotten meanwhile.
        OptionEntry& e = table().entries.find(name)->second;
        e.value = v;
        apply = e.apply;
    }
    // Called after the lock is released, so that an apply function may read options itself without
    // a deadlock.
    if (apply) apply(v);
    return "";
}

// Sets all values under one lock, then calls the apply functions outside it, so each of them
// already sees the whole table reset.
void resetOptions() {
    std::vector<std::pair<std::function<void(const std::string&)>, std::string>> applies;
    {
        std::lock_guard lock(optionMutex);
        for (auto& [name, e] : table().entries) {
            e.value = e.info.defaultValue;
            if (e.apply) applies.emplace_back(e.apply, e.value);
        }
    }
    for (auto& [apply, value] : applies)
        apply(value);
}

std::vector<OptionInfo> options() {
    std::lock_guard lock(optionMutex);
    std::vector<OptionInfo> out;
    for (const std::string& name : table().order)
        out.push_back(table().entries.find(name)->second.info);
    return out;
}

namespace hub {

void defineOptionsOf(const Service& service) {
    std::lock_guard lock(optionMutex);
    table().define(service);
}

void forgetOptionsOf(const Service& service) {
    std::lock_guard lock(optionMutex);
    OptionTable& t = table();
    // The order list goes first because it looks up each name's owner in entries; the other way
    // round, at would throw on a name already erased.
    std::erase_if(t.order, [&](const std::string& name) { return t.entries.at(name).service == &service; });
    std::erase_if(t.entries, [&](const auto& entry) { return entry.second.service == &service; });
}

// Each default is also set as the current value. It stops at the first refused pair, and the pairs
// before it stay in force.
std::string setDefaults(const std::vector<std::pair<std::string, std::string>>& defaults) {
    for (const auto& [name, value] : defaults) {
        if (std::string error = setOption(name, value); !error.empty()) return error;
        std::lock_guard lock(optionMutex);
        table().entries.find(name)->second.info.defaultValue = value;
    }
    return "";
}

// Changes the defaults only; the current values stay until resetOptions is called.
void clearDefaults() {
    std::lock_guard lock(optionMutex);
    for (auto& [name, e] : table().entries)
        e.info.defaultValue = e.ownDefault;
}

} // namespace hub

// ---------------------------------------------------------------- option kinds

namespace checks {

// Like the other checks, it gives an empty text for a fitting value, else the words that follow
// "takes", as in "notifications.desktop takes on or off".
OptionCheck onOff() {
    return [](std::string_view v) -> std::string { return v == "on" || v == "off" ? "" : "on or off"; };
}

OptionCheck number(double min, double max) {
    return [min, max](std::string_view v) -> std::string {
        double x = 0;
        // Both bounds are included. A NaN fails the comparisons and is refused.
        if (lv::text::parseNumber(v, x) && x >= min && x <= max) return "";
        return fmt::format("a number from {:g} to {:g}", min, max);
    };
}

OptionCheck text(size_t maxLength) {
    return [maxLength](std::string_view v) -> std::string {
        bool ok = v.size() <= maxLength;
        // Read as unsigned, so bytes of 0x80 and above, as in UTF-8 letters, fail the upper bound.
        // A space passes.
        for (unsigned char c : v)
            ok = ok && c >= 0x20 && c < 0x7f && c != '#'; // "#" starts a comment in a script
        return ok ? "" : fmt::format("a text of at most {} printable ASCII characters, without #", maxLength);
    };
}

// The list of choices is built while searching and is used only when nothing matched.
OptionCheck oneOf(std::vector<std::string> values) {
    return [values](std::string_view v) -> std::string {
        std::string list;
        for (const std::string& value : values) {
            if (v == value) return "";
            list += (list.empty() ? "" : ", ") + value;
        }
        return "one of " + list;
    };
}

OptionCheck pattern(std::string form, std::function<bool(std::string_view)> fits) {
    return [form, fits](std::string_view v) -> std::string { return fits(v) ? "" : form; };
}

} // namespace checks

std::string printableExcerpt(std::string_view s, size_t limit) {
    return Log::excerpt(s, limit);
}

} // namespace lv::sdk
