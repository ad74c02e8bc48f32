/*
 * Puts a checked layer between the game and lv::Prefs, with the key structs carrying the name and
 * limits each call needs. Int, price and player keys all go through readInt and writeInt, while
 * float keys have their own pair, since NaN and infinity need separate handling. Reads leave the
 * store untouched and report a bad entry through warn. Flags and the play button's scene bypass
 * the range helpers, and eraseAll works on raw values so that it can put one back unaltered.
 */
#include "gameplay/SavedProgress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace game::saved {

namespace {

constexpr std::size_t ExcerptLength = 32;

// Text is the last alternative, so std::get throws if the variant ever gains a fourth type that is
// not handled above it. Nine significant digits tell any two floats apart: 0.7f prints as
// 0.699999988.
std::string describe(const lv::Prefs::Value& value) {
    if (const int* i = std::get_if<int>(&value)) return fmt::format("the whole number {}", *i);
    if (const float* f = std::get_if<float>(&value)) return fmt::format("the decimal number {:.9g}", *f);
    return fmt::format("the text \"{}\"", lv::Log::excerpt(std::get<std::string>(value), ExcerptLength));
}

void warn(const char* key, const std::string& problem, const std::string& fallback) {
    lv::Log::warning(fmt::format("Saved progress: \"{}\" {}; using {} (the stored entry is kept until the "
                                 "game writes the key again)",
                                 key, problem, fallback));
}

// Both ends of the range are allowed, and an absent key gives the fallback without a warning. With
// CapacityVal's range of 1 to 1000, a stored 1000 is returned, while a stored 0 logs a warning and
// gives 5. The fallback itself is not checked against the range.
int readInt(const char* name, int fallback, int lowest, int highest) {
    const std::optional<lv::Prefs::Value> stored = lv::Prefs::value(name);
    if (!stored) return fallback;
    // get_if gives null for any other type and converts nothing, so a decimal 5.0 under a
    // whole-number key counts as the wrong type.
    const int* i = std::get_if<int>(&*stored);
    if (!i)
        warn(name,
             fmt::format("holds {} where a whole number from {} to {} belongs", describe(*stored), lowest,
                         highest),
             std::to_string(fallback));
    else if (*i < lowest || *i > highest)
        warn(name, fmt::format("holds {}, outside its range from {} to {}", *i, lowest, highest),
             std::to_string(fallback));
    else
        return *i;
    return fallback;
}

// std::clamp needs lowest to be no greater than highest, so a new key must keep that order.
// Writing -30 to Money, for example, logs a warning and stores 0.
void writeInt(const char* name, int value, int lowest, int highest) {
    const int stored = std::clamp(value, lowest, highest);
    if (stored != value)
        lv::Log::warning(
            fmt::format("Saved progress: \"{}\" {} is outside its range from {} to {}; stored {}", name,
                        value, lowest, highest, stored));
    lv::Prefs::setInt(name, stored);
}

} // namespace

int read(IntKey key) {
    return readInt(key.name, key.defaultValue, key.lowest, key.highest);
}
// Makes the same tests as readInt without its warnings, so a change to the rules there has to be
// made here too.
bool readsAsStored(IntKey key) {
    const std::optional<lv::Prefs::Value> stored = lv::Prefs::value(key.name);
    if (!stored) return true;
    const int* i = std::get_if<int>(&*stored);
    return i && *i >= key.lowest && *i <= key.highest;
}
float read(FloatKey key) {
    const std::optional<lv::Prefs::Value> stored = lv::Prefs::value(key.name);
    if (!stored) return key.defaultValue;
    const std::string fallback = fmt::format("{:.9g}", key.defaultValue);
    const float* f = std::get_if<float>(&*stored);
    if (!f)
        warn(key.name,
             fmt::format("holds {} where a decimal number from {:.9g} to {:.9g} belongs", describe(*stored),
                         key.lowest, key.highest),
             fallback);
    else if (!std::isfinite(*f))
        warn(key.name, fmt::format("holds {:.9g}, which is not a finite number", *f), fallback);
    else if (*f < key.lowest || *f > key.highest)
        warn(
            key.name,
            fmt::format("holds {:.9g}, outside its range from {:.9g} to {:.9g}", *f, key.lowest, key.highest),
            fallback);
    else
        return *f;
    return key.defaultValue;
}
// Until a price has been stored, priceStep itself is the price. It comes back as given, even if it
// lies outside the key's range.
int read(PriceKey key, int priceStep) {
    return readInt(key.name, priceStep, key.lowest, key.highest);
}
void write(IntKey key, int value) {
    writeInt(key.name, value, key.lowest, key.highest);
}
void write(FloatKey key, float value) {
    // NaN is replaced before clamping because std::clamp would hand it straight back. Infinity
    // needs no such case: for a key that ends at 100, it is stored as 100.
    float stored = std::isnan(value) ? key.defaultValue : std::clamp(value, key.lowest, key.highest);
    // NaN differs from every number, so this test also logs the warning when the default took its
    // place.
    if (stored != value)
        lv::Log::warning(
            fmt::format("Saved progress: \"{}\" {:.9g} is outside its range from {:.9g} to {:.9g}; "
                        "stored {:.9g}",
                        key.name, value, key.lowest, key.highest, stored));
    lv::Prefs::setFloat(key.name, stored);
}
void write(PriceKey key, int value) {
    writeInt(key.name, value, key.lowest, key.highest);
}

// The stored text is not looked at, so an entry of whatever type or content counts as set.
bool isSet(FlagKey key) {
    return lv::Prefs::hasKey(key.name);
}
void set(FlagKey key) {
    lv::Prefs::setString(key.name, "True");
}

std::string playerKey(int skin) {
    return fmt::format("player{}", skin);
}
// The local string must outlive the call, since readInt works on the bare pointer from c_str().
int readPlayer(int skin) {
    const std::string key = playerKey(skin);
    return readInt(key.c_str(), 0, 0, IntMax);
}
void writePlayer(int skin, int value) {
    const std::string key = playerKey(skin);
    writeInt(key.c_str(), value, 0, IntMax);
}

// With a sceneCount of 4, a stored 3 is returned, while a stored 0 or 4 logs a warning and gives
// 1.
int playButtonSceneIndex(int sceneCount) {
    constexpr int FirstGameScene = 1;
    if (!lv::Prefs::hasKey(PlayButtonScene)) return FirstGameScene;
    const int stored = lv::Prefs::getInt(PlayButtonScene, std::numeric_limits<int>::min()); // min: not an int
    if (stored >= FirstGameScene && stored < sceneCount) return stored;
    const std::string shown =
        stored == std::numeric_limits<int>::min() ? "(not a number)" : std::to_string(stored);
    lv::Log::warning(
        fmt::format("Stored \"{}\" {} is not a game scene of the build (1 to {}): build index 1 is "
                    "played",
                    PlayButtonScene, shown, sceneCount - 1));
    return FirstGameScene;
}

void eraseAll() {
    // The answer has to be read before deleteAll, which removes it along with everything else.
    const std::optional<lv::Prefs::Value> consent = lv::Prefs::value(AdConsent.name);
    const lv::Prefs::Transaction erase; // the erase and the kept consent land together
    lv::Prefs::deleteAll();
    // An answer that was never stored stays absent, so AdConsent goes on reading as 2, not asked
    // yet.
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
