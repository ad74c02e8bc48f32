// The ads sandbox: a local ads layer of our own, with what the game's ad controller needs of an ads
// SDK and no network behind it. It runs on the service layer (sdk.h): every callback and ad event comes
// through the main-thread queue, never inside the call that caused it; loads take a latency of game
// time (unscaled) and, when it has passed, fill, fail or come back empty as the options say, never by
// chance; a load that completes offline (the engine's reachability) fails. Every call and every event
// is recorded on the "ads" channel (ads.jsonl).
//
// Options (sdk.h; --sdk NAME=VALUE, script "sdk NAME VALUE"):
//   ads.latency S          seconds a load takes (0.5)
//   ads.fill on|off        off: loads come back with no ad and no error
//   ads.load-error TEXT    a load fails with this error (empty: none)
//   ads.show-error TEXT    a show fails with this error (empty: none)
//   ads.<slot>.latency, .fill, .load-error, .show-error
//                          the same for one slot (banner, interstitial, splash, rewarded,
//                          rewarded-interstitial, app-open: the ad unit the load names); "-" follows ads.*
//   ads.duration S         the "Test ad" overlay's countdown (5)
//   ads.wait on|off        on: a shown ad waits for "ad finish" / "ad close" when its countdown has run
//                          out; off: it then ends as watched to the end (runs without a player)
//   ads.reward-amount N    the amount a rewarded kind pays (10)
//   ads.inspector-error TEXT  the ad inspector closes with this error (empty: none)
//   ads.unit.<slot>        the ad unit ids; ads.test-device, ads.keyword: settings of the game, handed
//                          down at open as the defaults (placeholders of the same form until then)
//
// Drawing: showing() says which full-screen ad is on screen with its countdown; banners() where each
// loaded banner sits. The overlay's close control calls runCommand("ad close") (its end-of-countdown
// control "ad finish"), so a recording replays it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/signal.h"

namespace lv::sdk {
struct Service;
}

namespace lv::sdk::ads {

// ---------------------------------------------------------------- types

struct AdError {
    std::string message;
};
struct AdValue {
    std::int64_t value = 0; // micros of the currency
    std::string currencyCode;
};
struct Reward {
    std::string type;
    double amount = 0;
};
struct InitializationStatus {
    bool ready = true;
};
enum class AppState { Background, Foreground };
const char* appStateName(AppState state); // "Background", "Foreground"

enum class TagForChildDirectedTreatment { Unspecified, True, False };
inline constexpr const char* SimulatorDeviceId = "SIMULATOR"; // the test device id of simulators
struct RequestConfiguration {
    TagForChildDirectedTreatment tagForChildDirectedTreatment = TagForChildDirectedTreatment::Unspecified;
    std::vector<std::string> testDeviceIds;
};
struct AdRequest {
    std::vector<std::string> keywords;
};
enum class ScreenOrientation { Portrait, Landscape };
enum class AdPosition { Top, Bottom, Center };
struct AdSize {
    int width = 320, height = 50; // density-independent pixels
    static AdSize banner() { return {320, 50}; }
};
enum class Format { Banner, Interstitial, Rewarded, RewardedInterstitial, AppOpen };
const char*
formatName(Format format); // "banner", "interstitial", "rewarded", "rewarded-interstitial", "app-open"

inline constexpr const char* OverlayTitle = "Test ad";

// An ad's events: the engine's signal (listeners in the order they were added).
template <class... Args> using AdEvent = Signal<Args...>;

// ---------------------------------------------------------------- set-up

// Settings of the build, from the options: "ads.unit.<slot>", "ads.test-device", "ads.keyword".
std::string unitId(const std::string& slot);
std::string testDeviceId();
std::string requestKeyword();

void setRequestConfiguration(const RequestConfiguration& configuration);
void setiOSAppPauseOnBackground(bool pause); // recorded only
// The completion arrives through the queue.
void initialize(std::function<void(const InitializationStatus&)> onComplete);
// The engine's background state as the app's state: the listener is told inside the change, on the
// main thread. Returns a token.
namespace AppStateEventNotifier {
int subscribe(std::function<void(AppState)> listener);
void unsubscribe(int token);
} // namespace AppStateEventNotifier
// Runs the action at the next SDK point, on the main thread.
namespace MobileAdsEventExecutor {
void executeInUpdate(std::function<void()> action);
}
// The mediation adapter's consent flags (recorded, and readable for tests and the consent scene).
namespace Mediation {
void setHasUserConsent(bool consent);
void setIsAgeRestrictedUser(bool restricted);
bool hasUserConsent();
bool isAgeRestrictedUser();
} // namespace Mediation
// Opens the ad inspector; onClosed comes through the queue, with the error of ads.inspector-error.
void openAdInspector(std::function<void(const std::optional<AdError>&)> onClosed);

// ---------------------------------------------------------------- the banner

struct BannerPlacement;
std::vector<BannerPlacement> banners();
std::string bannerContent(bool open);

class BannerView {
public:
    BannerView(std::string adUnitId, AdSize size, AdPosition position);
    ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    void loadAd(const AdRequest& request); // loaded or load failed after the latency
    void destroy();                        // no more events; no longer drawn
    const std::string& adUnitId() const { return unit_; }
    bool loaded() const { return loaded_; }

    AdEvent<> OnBannerAdLoaded;
    AdEvent<const AdError&> OnBannerAdLoadFailed;
    AdEvent<> OnAdFullScreenContentOpened;
    AdEvent<> OnAdFullScreenContentClosed;
    AdEvent<const AdValue&> OnAdPaid;

private:
    friend struct Sandbox;
    friend std::vector<BannerPlacement> banners();
    friend std::string bannerContent(bool open);
    int id_;
    std::string unit_;
    AdSize size_;
    AdPosition position_;
    bool loaded_ = false;
    bool destroyed_ = false;
    bool contentOpen_ = false;
    std::shared_ptr<bool> alive_;
};

// ---------------------------------------------------------------- full-screen ads

class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
public:
    virtual ~FullScreenAd() = default;
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    Format format() const { return format_; }
    const std::string& adUnitId() const { return unit_; }
    int id() const { return id_; }
    // False once shown (or a show was tried) or destroyed.
    bool canShowAd() const { return !used_ && !destroyed_; }
    // Frees the ad. An ad on screen stays there, and its close still arrives.
    void destroy();

    AdEvent<> OnAdFullScreenContentOpened;
    AdEvent<> OnAdFullScreenContentClosed;
    AdEvent<> OnAdImpressionRecorded;
    AdEvent<> OnAdClicked;
    AdEvent<const AdError&> OnAdFullScreenContentFailed;
    AdEvent<const AdValue&> OnAdPaid;

protected:
    FullScreenAd(Format format, std::string unit, int id)
        : format_(format), unit_(std::move(unit)), id_(id) {}
    void showAd(std::function<void(const Reward&)> onReward);

private:
    friend struct Sandbox;
    Format format_;
    std::string unit_;
    int id_;
    bool used_ = false;
    bool destroyed_ = false;
};

class InterstitialAd : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<InterstitialAd>, const std::optional<AdError>&)>;
    static void load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);
    void show() { showAd(nullptr); }
    InterstitialAd(std::string unit, int id) : FullScreenAd(Format::Interstitial, std::move(unit), id) {}
};

class RewardedAd : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<RewardedAd>, const std::optional<AdError>&)>;
    static void load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);
    // The reward comes before the close when the ad is watched to the end.
    void show(std::function<void(const Reward&)> onReward) { showAd(std::move(onReward)); }
    RewardedAd(std::string unit, int id) : FullScreenAd(Format::Rewarded, std::move(unit), id) {}
};

class RewardedInterstitialAd : public FullScreenAd {
public:
    using LoadCallback =
        std::function<void(std::shared_ptr<RewardedInterstitialAd>, const std::optional<AdError>&)>;
    static void load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);
    void show(std::function<void(const Reward&)> onReward) { showAd(std::move(onReward)); }
    RewardedInterstitialAd(std::string unit, int id)
        : FullScreenAd(Format::RewardedInterstitial, std::move(unit), id) {}
};

class AppOpenAd : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<AppOpenAd>, const std::optional<AdError>&)>;
    static void load(const std::string& adUnitId, ScreenOrientation orientation, const AdRequest& request,
                     LoadCallback callback);
    void show() { showAd(nullptr); }
    AppOpenAd(std::string unit, int id) : FullScreenAd(Format::AppOpen, std::move(unit), id) {}
};

// ---------------------------------------------------------------- what is on screen

// The full-screen ad on screen, as the "Test ad" overlay draws it.
struct Showing {
    int ad = 0;
    Format format = Format::Interstitial;
    std::string slot; // the unit's slot ("splash"), or empty for a unit of no slot
    std::string adUnitId;
    double duration = 0;      // seconds of the countdown
    double remaining = 0;     // seconds left; 0 once it has run out
    bool rewarded = false;    // watched to the end, it pays
    bool waitsForEnd = false; // at 0 it waits for "ad finish" / "ad close"
};
std::optional<Showing> showing();

// A loaded banner, as it is drawn: a strip in screen pixels, origin bottom left (as touches are).
struct BannerPlacement {
    int ad = 0;
    std::string adUnitId;
    int x = 0, y = 0, width = 0, height = 0;
};
std::vector<BannerPlacement> banners();

// The commands "ad finish", "ad close", "ad click", "ad banner open|close"; empty or why not. "ad close"
// is an early close (no reward) while the countdown runs, and ends the ad as watched once it has run out.
std::string finishShowing();
std::string closeShowing();
std::string clickShowing();
std::string bannerContent(bool open);

// For the service layer: time passes (latencies, countdowns); everything back to the start; the
// service's row (its options, its "ad" command).
void advance(double unscaledSeconds);
void reset();
const Service& service();

} // namespace lv::sdk::ads
