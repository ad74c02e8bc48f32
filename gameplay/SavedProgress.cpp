#include "gameplay/SavedProgress.h"

#include <limits>
#include <string>

#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace lv::saved {

int read(IntKey key) {
    return Prefs::getInt(key.name, key.defaultValue);
}
float read(FloatKey key) {
    return Prefs::getFloat(key.name, key.defaultValue);
}
int read(PriceKey key, int priceStep) {
    return Prefs::getInt(key.name, priceStep);
}
void write(IntKey key, int value) {
    Prefs::setInt(key.name, value);
}
void write(FloatKey key, float value) {
    Prefs::setFloat(key.name, value);
}
void write(PriceKey key, int value) {
    Prefs::setInt(key.name, value);
}

bool isSet(FlagKey key) {
    return Prefs::hasKey(key.name);
}
void set(FlagKey key) {
    Prefs::setString(key.name, "True");
}

std::string playerKey(int skin) {
    return "player" + std::to_string(skin);
}
int readPlayer(int skin) {
    return Prefs::getInt(playerKey(skin), 0);
}
void writePlayer(int skin, int value) {
    Prefs::setInt(playerKey(skin), value);
}

int playButtonSceneIndex(int sceneCount) {
    constexpr int FirstGameScene = 1;
    if (!Prefs::hasKey(PlayButtonScene)) return FirstGameScene;
    const int stored = Prefs::getInt(PlayButtonScene, std::numeric_limits<int>::min()); // min: not an int
    if (stored >= FirstGameScene && stored < sceneCount) return stored;
    const std::string shown =
        stored == std::numeric_limits<int>::min() ? "(not a number)" : std::to_string(stored);
    Log::warning(std::string("Stored \"") + PlayButtonScene + "\" " + shown +
                 " is not a game scene of the build (1 to " + std::to_string(sceneCount - 1) +
                 "): build index 1 is played");
    return FirstGameScene;
}

void eraseAll() {
    Prefs::deleteAll();
}

} // namespace lv::saved
