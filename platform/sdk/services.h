// What a service of platform/sdk gives the service layer (sdk.h) and takes from it: its row (name,
// options, open, advance, reset, close, commands), exported from the service's own file and named in
// the one list (service_list.cpp), and the option kinds its options are checked with. The hub walks
// the list and names no service.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/sdk.h"

namespace lv::sdk {

// Why a value does not fit, said as what the option takes ("on or off"); empty when it fits.
using OptionCheck = std::function<std::string(std::string_view value)>;

// Hands a service's options to the table. apply, when given, is told each value the option takes
// (its default too, at every reset).
struct Registry {
    std::function<void(OptionInfo info, OptionCheck check, std::function<void(const std::string&)> apply)>
        define;
};

namespace checks {
OptionCheck onOff();
OptionCheck number(double min, double max);
OptionCheck text(size_t maxLength);
OptionCheck oneOf(std::vector<std::string> values);
OptionCheck pattern(std::string form, std::function<bool(std::string_view)> fits);
} // namespace checks

// Outside text as an error line may quote it: at most limit characters, escaped.
std::string printableExcerpt(std::string_view s, size_t limit = 60);

// A script command of a service: its first word, and what the words of a line (the first included)
// do. handle parses; with run it also runs the command. It returns why the line is not a command of
// its form or could not run, or empty.
struct Command {
    const char* word;
    std::string (*handle)(std::span<const std::string_view> words, bool run);
};

// One service's row. The hub calls, for every service in the list's order:
//   options  once, when the option table is made (or the service is added);
//   open     when the services open for a run, after the options, the device clock and the folder
//            are set: the service starts afresh (what it keeps on disk is read now);
//   advance  at each SDK point, before the queue runs, with the frame's unscaled seconds;
//   reset    when the engine whose objects its callbacks call goes: what is under way is dropped;
//   close    when the run ends: everything it holds is let go (its files stay).
// Every field is set; a service with nothing to do at a step says so with a function that does nothing.
struct Service {
    const char* name;
    void (*options)(Registry& registry);
    void (*open)(const OpenSettings& settings);
    void (*advance)(double unscaledSeconds);
    void (*reset)();
    void (*close)();
    std::span<const Command> commands;
};

// The list (service_list.cpp): every service, in the order the hub walks them.
std::span<const Service* const> serviceList();

// The services the hub walks: the list, then any added (tests, a service of a later build).
std::span<const Service* const> services();
// Adds a service after the list's (its options join the table), or takes an added one away again.
void addService(const Service& service);
void removeService(const Service& service);

} // namespace lv::sdk
