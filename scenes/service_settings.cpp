#include "scenes/service_settings.h"

namespace game::scenes {

std::vector<std::pair<std::string, std::string>> serviceDefaults() {
    // Ids of our own, in the forms the ad network uses; no real network's ids. The rewarded
    // interstitial one is the sandbox's sample unit.
    return {
        {"ads.unit.banner", "ca-app-pub-5201314520131452/1000000001"},
        {"ads.unit.interstitial", "ca-app-pub-5201314520131452/1000000002"},
        {"ads.unit.splash", "ca-app-pub-5201314520131452/1000000003"},
        {"ads.unit.rewarded", "ca-app-pub-5201314520131452/1000000004"},
        {"ads.unit.rewarded-interstitial", "ca-app-pub-5201314520131452/9000000005"},
        {"ads.unit.app-open", "ca-app-pub-5201314520131452/1000000006"},
        {"ads.test-device", "4C41574E56414C45534E44424F580001"},
        {"ads.keyword", "lawnvale-sandbox"},
        {"push.app-id", "6c61776e-7661-4c65-9000-000000000001"},
    };
}

} // namespace game::scenes
