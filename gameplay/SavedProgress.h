// Saved progress: every key the game keeps between runs, with its type and its default.
// Game code reads and writes saved progress only through these names and helpers, which go to the
// current preferences store (lv::Prefs). A value is written the moment it changes.
#pragma once

#include <string>

namespace lv::saved {

struct IntKey {
    const char* name;
    int defaultValue;
};
struct FloatKey {
    const char* name;
    float defaultValue;
};
// An int whose default is a scene value (the upgrade panel's price step), passed by the reader.
struct PriceKey {
    const char* name;
};
// A text key that only counts by being present; written as "True".
struct FlagKey {
    const char* name;
};

inline constexpr IntKey Money{"Money", 0};             // the wallet, in coins
inline constexpr IntKey LevelNo{"LevelNo", 1};         // the level counter shown as "Level N"
inline constexpr IntKey CapacityVal{"CapacityVal", 5}; // grass boxes the mower carries when full
inline constexpr FloatKey OverLoadBoxScale{"OverLoadBoxScale", 0.7f}; // Y scale of the full-load marker
inline constexpr FloatKey BladeLengthVal{"BladeLengthVal", 1.0f};     // X scale of the blade
inline constexpr FloatKey BladeSpeedVal{"BladeSpeedVal", 4.0f};       // the blade's spin speed

inline constexpr PriceKey CapacityBuyVal{"CapacityBuyVal"};       // price of the next capacity purchase
inline constexpr PriceKey BladeLengthBuyVal{"BladeLengthBuyVal"}; // price of the next blade-length purchase
inline constexpr PriceKey BladeSpeedBuyVal{"BladeSpeedBuyVal"};   // price of the next blade-speed purchase

inline constexpr FloatKey CapacitySliderVal{"CapacitySliderVal", 0.0f}; // capacity purchases made, 0..10
inline constexpr FloatKey BladeLengthSliderVal{"BladeLengthSliderVal", 0.0f}; // blade-length purchases, 0..10
inline constexpr FloatKey BladeSpeedSliderVal{"BladeSpeedSliderVal", 0.0f};   // blade-speed purchases, 0..10

inline constexpr FlagKey CapacityFull{"CapacityFull"};       // capacity bought ten times
inline constexpr FlagKey BladeLengthFull{"BladeLengthFull"}; // blade length bought ten times
inline constexpr FlagKey BladeSpeedFull{"BladeSpeedFull"};   // blade speed bought ten times

inline constexpr IntKey SelectedPlayer{"SelectedPlayer", 0};       // number of the selected skin
inline constexpr IntKey Score{"Score", 0};                         // second currency, for skins
inline constexpr IntKey Coins{"coins", 0};                         // raised by the skin shop's reload
inline constexpr IntKey FirstTimeOpening{"FIRSTTIMEOPENING", 1};   // 1 until the start scene's first run-once
inline constexpr IntKey FirstTimeOpenings{"FIRSTTIMEOPENINGs", 1}; // 1 until its second run-once

// Build index of the scene the skin shop's play button loads; never written by the game.
inline constexpr const char* PlayButtonScene = "LEVEL - ";

int read(IntKey key);
float read(FloatKey key);
int read(PriceKey key, int priceStep);
void write(IntKey key, int value);
void write(FloatKey key, float value);
void write(PriceKey key, int value);

bool isSet(FlagKey key);
void set(FlagKey key);

// Unlock marker of a skin: "player" + N, N in decimal ("player7"); not 0 means unlocked, default 0.
std::string playerKey(int skin);
int readPlayer(int skin);
void writePlayer(int skin, int value);

// The play button's target: the stored "LEVEL - " when it names a game scene of the build (1 to
// sceneCount - 1); build index 1 when the key is absent, or, with a warning line, when it names none.
int playButtonSceneIndex(int sceneCount);

// Deletes every key of the store (the in-level erase key).
void eraseAll();

} // namespace lv::saved
