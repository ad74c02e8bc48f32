// What a service of platform/sdk needs of the service layer (sdk.h): its options and their kinds.
#pragma once

#include <cstddef>
#include <functional>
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

// Each service's options (defined beside the service).
void defineAnalyticsOptions(Registry& registry);
namespace ads {
void defineOptions(Registry& registry);
}
namespace notifications {
void defineOptions(Registry& registry);
}

void clearAppStateListeners();

} // namespace lv::sdk
