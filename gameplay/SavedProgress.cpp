#include "gameplay/SavedProgress.h"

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

int skinShopSceneIndex() {
    return Prefs::getInt(SkinShopScene, Prefs::getInt(SkinShopScene, 1) + 1);
}

void eraseAll() {
    Prefs::deleteAll();
}

} // namespace lv::saved
