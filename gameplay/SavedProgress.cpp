#include "gameplay/SavedProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace game::saved {

namespace {

constexpr std::size_t ExcerptLength = 32;

std::string numberText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string describe(const lv::Prefs::Value& value) {
    if (const int* i = std::get_if<int>(&value)) return "the whole number " + std::to_string(*i);
    if (const float* f = std::get_if<float>(&value)) return "the decimal number " + numberText(*f);
    return "the text \"" + lv::Log::excerpt(std::get<std::string>(value), ExcerptLength) + "\"";
}

void warn(const char* key, const std::string& problem, const std::string& fallback) {
    lv::Log::warning("Saved progress: \"" + std::string(key) + "\" " + problem + "; using " + fallback +
                     " (the stored entry is kept until the game writes the key again)");
}

int readInt(const char* name, int fallback, int lowest, int highest) {
    const std::optional<lv::Prefs::Value> stored = lv::Prefs::value(name);
    if (!stored) return fallback;
    const std::string range = " from " + std::to_string(lowest) + " to " + std::to_string(highest);
    const int* i = std::get_if<int>(&*stored);
    if (!i)
        warn(name, "holds " + describe(*stored) + " where a whole number" + range + " belongs",
             std::to_string(fallback));
    else if (*i < lowest || *i > highest)
        warn(name, "holds " + std::to_string(*i) + ", outside its range" + range, std::to_string(fallback));
    else
        return *i;
    return fallback;
}

void writeInt(const char* name, int value, int lowest, int highest) {
    const int stored = std::clamp(value, lowest, highest);
    if (stored != value)
        lv::Log::warning("Saved progress: \"" + std::string(name) + "\" " + std::to_string(value) +
                         " is outside its range from " + std::to_string(lowest) + " to " +
                         std::to_string(highest) + "; stored " + std::to_string(stored));
    lv::Prefs::setInt(name, stored);
}

} // namespace

int read(IntKey key) {
    return readInt(key.name, key.defaultValue, key.lowest, key.highest);
}
bool readsAsStored(IntKey key) {
    const std::optional<lv::Prefs::Value> stored = lv::Prefs::value(key.name);
    if (!stored) return true;
    const int* i = std::get_if<int>(&*stored);
    return i && *i >= key.lowest && *i <= key.highest;
}
float read(FloatKey key) {
    const std::optional<lv::Prefs::Value> stored = lv::Prefs::value(key.name);
    if (!stored) return key.defaultValue;
    const std::string fallback = numberText(key.defaultValue);
    const std::string range = " from " + numberText(key.lowest) + " to " + numberText(key.highest);
    const float* f = std::get_if<float>(&*stored);
    if (!f)
        warn(key.name, "holds " + describe(*stored) + " where a decimal number" + range + " belongs",
             fallback);
    else if (!std::isfinite(*f))
        warn(key.name, "holds " + numberText(*f) + ", which is not a finite number", fallback);
    else if (*f < key.lowest || *f > key.highest)
        warn(key.name, "holds " + numberText(*f) + ", outside its range" + range, fallback);
    else
        return *f;
    return key.defaultValue;
}
int read(PriceKey key, int priceStep) {
    return readInt(key.name, priceStep, key.lowest, key.highest);
}
void write(IntKey key, int value) {
    writeInt(key.name, value, key.lowest, key.highest);
}
void write(FloatKey key, float value) {
    float stored = std::isnan(value) ? key.defaultValue : std::clamp(value, key.lowest, key.highest);
    if (stored != value)
        lv::Log::warning("Saved progress: \"" + std::string(key.name) + "\" " + numberText(value) +
                         " is outside its range from " + numberText(key.lowest) + " to " +
                         numberText(key.highest) + "; stored " + numberText(stored));
    lv::Prefs::setFloat(key.name, stored);
}
void write(PriceKey key, int value) {
    writeInt(key.name, value, key.lowest, key.highest);
}

bool isSet(FlagKey key) {
    return lv::Prefs::hasKey(key.name);
}
void set(FlagKey key) {
    lv::Prefs::setString(key.name, "True");
}

std::string playerKey(int skin) {
    return "player" + std::to_string(skin);
}
int readPlayer(int skin) {
    const std::string key = playerKey(skin);
    return readInt(key.c_str(), 0, 0, IntMax);
}
void writePlayer(int skin, int value) {
    const std::string key = playerKey(skin);
    writeInt(key.c_str(), value, 0, IntMax);
}

int playButtonSceneIndex(int sceneCount) {
    constexpr int FirstGameScene = 1;
    if (!lv::Prefs::hasKey(PlayButtonScene)) return FirstGameScene;
    const int stored = lv::Prefs::getInt(PlayButtonScene, std::numeric_limits<int>::min()); // min: not an int
    if (stored >= FirstGameScene && stored < sceneCount) return stored;
    const std::string shown =
        stored == std::numeric_limits<int>::min() ? "(not a number)" : std::to_string(stored);
    lv::Log::warning(std::string("Stored \"") + PlayButtonScene + "\" " + shown +
                     " is not a game scene of the build (1 to " + std::to_string(sceneCount - 1) +
                     "): build index 1 is played");
    return FirstGameScene;
}

void eraseAll() {
    const std::optional<lv::Prefs::Value> consent = lv::Prefs::value(AdConsent.name);
    const lv::Prefs::Transaction erase; // the erase and the kept consent land together
    lv::Prefs::deleteAll();
    if (!consent) return;
    // Written back as it was, even a value out of range: reading it stays the consent screen's concern.
    if (const int* i = std::get_if<int>(&*consent))
        lv::Prefs::setInt(AdConsent.name, *i);
    else if (const float* f = std::get_if<float>(&*consent))
        lv::Prefs::setFloat(AdConsent.name, *f);
    else
        lv::Prefs::setString(AdConsent.name, std::get<std::string>(*consent));
}

} // namespace game::saved
