// Saved progress: every key the game keeps between runs, with its type and its default.
// Game code reads and writes saved progress only through these names and helpers, which go to the
// current preferences store (lv::Prefs). A value is written the moment it changes.
#pragma once

#include <limits>
#include <string>

namespace game::saved {

// Every stored value is outside input: a read checks its type and its range, and a value that is
// of another type, not finite or out of range reads as the default, with one warning line naming the
// key. The stored entry stays as it is until the game writes that key. The ranges hold every value
// honest play can reach, with room to spare. A write goes through the same range: a value past it is
// stored at its end (a NaN as the default), with one warning line, so what is written reads back.
struct IntKey {
    const char* name;
    int defaultValue;
    int lowest = std::numeric_limits<int>::min();
    int highest = std::numeric_limits<int>::max();
};
struct FloatKey {
    const char* name;
    float defaultValue;
    float lowest = -std::numeric_limits<float>::max();
    float highest = std::numeric_limits<float>::max();
};
// An int whose default is a scene value (the upgrade panel's price step), passed by the reader.
struct PriceKey {
    const char* name;
    int lowest = 0;
    int highest = std::numeric_limits<int>::max();
};
// A text key that only counts by being present; written as "True".
struct FlagKey {
    const char* name;
};

inline constexpr int IntMax = std::numeric_limits<int>::max();

// The wallet, in coins; money changes stop at the int range, so the top is reachable.
inline constexpr IntKey Money{"Money", 0, 0, IntMax};
inline constexpr IntKey LevelNo{"LevelNo", 1, 1, 1000000}; // the level counter shown as "Level N"
// Grass boxes the mower carries when full: 5 plus ten purchases of the capacity step.
inline constexpr IntKey CapacityVal{"CapacityVal", 5, 1, 1000};
inline constexpr FloatKey OverLoadBoxScale{"OverLoadBoxScale", 0.7f, 0.0f,
                                           100.0f};                              // full-load marker's Y scale
inline constexpr FloatKey BladeLengthVal{"BladeLengthVal", 1.0f, 0.01f, 100.0f}; // X scale of the blade
inline constexpr FloatKey BladeSpeedVal{"BladeSpeedVal", 4.0f, 0.0f, 10000.0f};  // the blade's spin speed

// Price of the next purchase of each upgrade: the price step times at most eleven.
inline constexpr PriceKey CapacityBuyVal{"CapacityBuyVal", 0, 100000000};
inline constexpr PriceKey BladeLengthBuyVal{"BladeLengthBuyVal", 0, 100000000};
inline constexpr PriceKey BladeSpeedBuyVal{"BladeSpeedBuyVal", 0, 100000000};

inline constexpr FloatKey CapacitySliderVal{"CapacitySliderVal", 0.0f, 0.0f,
                                            10.0f}; // capacity purchases, 0..10
inline constexpr FloatKey BladeLengthSliderVal{"BladeLengthSliderVal", 0.0f, 0.0f,
                                               10.0f};                                   // blade-length ones
inline constexpr FloatKey BladeSpeedSliderVal{"BladeSpeedSliderVal", 0.0f, 0.0f, 10.0f}; // blade-speed ones

inline constexpr FlagKey CapacityFull{"CapacityFull"};       // capacity bought ten times
inline constexpr FlagKey BladeLengthFull{"BladeLengthFull"}; // blade length bought ten times
inline constexpr FlagKey BladeSpeedFull{"BladeSpeedFull"};   // blade speed bought ten times

inline constexpr IntKey SelectedPlayer{"SelectedPlayer", 0, 0, IntMax}; // number of the selected skin
inline constexpr IntKey Score{"Score", 0, 0, IntMax};                   // second currency, for skins
inline constexpr IntKey Coins{"coins", 0, 0, IntMax};                   // raised by the skin shop's reload
inline constexpr IntKey FirstTimeOpening{"FIRSTTIMEOPENING", 1, 0,
                                         1}; // 1 until the start scene's first run-once
inline constexpr IntKey FirstTimeOpenings{"FIRSTTIMEOPENINGs", 1, 0, 1}; // 1 until its second run-once
// The answer of the consent screen: 0 declined, 1 given, 2 not asked yet.
inline constexpr IntKey AdConsent{"AdConsent", 2, 0, 2};

// Rewards granted by rewarded ads and not paid yet: raised at the reward, lowered by its payment.
inline constexpr IntKey PendingReward{"PendingReward", 0, 0, IntMax};

// Build index of the scene the skin shop's play button loads; never written by the game.
inline constexpr const char* PlayButtonScene = "LEVEL - ";

int read(IntKey key);
// Whether the key is absent or holds a value of its type in its range, as read() takes it; writes no line.
bool readsAsStored(IntKey key);
float read(FloatKey key);
int read(PriceKey key, int priceStep);
void write(IntKey key, int value);
void write(FloatKey key, float value);
void write(PriceKey key, int value);

bool isSet(FlagKey key);
void set(FlagKey key);

// Unlock marker of a skin: "player" + N, N in decimal ("player7"); not 0 means unlocked, default 0;
// read like an IntKey from 0 to the int maximum.
std::string playerKey(int skin);
int readPlayer(int skin);
void writePlayer(int skin, int value);

// The play button's target: the stored "LEVEL - " when it names a game scene of the build (1 to
// sceneCount - 1); build index 1 when the key is absent, or, with a warning line, when it names none.
int playButtonSceneIndex(int sceneCount);

// Deletes every key of the game's progress (the in-level erase). The consent answer ("AdConsent") is
// the player's choice about ads, not progress: it is kept as stored.
void eraseAll();

} // namespace game::saved
