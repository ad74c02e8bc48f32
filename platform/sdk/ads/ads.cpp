/*
 * Simulates an ad network locally: load calls become queued completions in one shared Sandbox, and
 * shown ads become a countdown held there. A load records its request and waits in the pending
 * list until advance() has moved the sandbox clock past its due time; the options then decide
 * between an ad, an error and no ad. A shown full-screen ad occupies the single screen place until
 * advance(), finishShowing() or closeShowing() ends it. State changes and records are made at
 * once, while ad events and load callbacks are posted to the queue and run later, so listeners see
 * the state already updated. Banners take the same load path but are objects of the caller, which
 * the sandbox tracks by pointer.
 */
#include "platform/sdk/ads/ads.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/sdk/ads/overlay.h"
#include "platform/sdk/sdk.h"
#include "platform/sdk/services.h"

namespace lv::sdk::ads {

namespace {

using Json = nlohmann::ordered_json;

// Each name is the middle part of option names such as ads.splash.latency and the last part of
// ads.unit.splash. The order matters too: it numbers the placeholder ids and settles which slot
// slotOf() finds first.
const char* const Slots[] = {"banner",   "interstitial",          "splash",
                             "rewarded", "rewarded-interstitial", "app-open"};

// Placeholders in the forms the ad network uses, until the game hands its own ids down at open.
std::string placeholderUnit(size_t slot) {
    // Nine zeros and one digit make the ten digits isUnitId() asks for, so this form holds for up
    // to nine slots. Slot 0 ends in 1 and slot 5 in 6; the ids differ so that slotOf() can tell
    // the slots apart.
    return fmt::format("ca-app-pub-0000000000000000/000000000{}", slot + 1);
}
constexpr const char* PlaceholderTestDevice = "00000000000000000000000000000000";
constexpr const char* PlaceholderKeyword = "sandbox";
constexpr const char* OfflineError = "Network error: the device is offline.";
constexpr const char* NoFillError = "No fill.";

bool isUnitId(std::string_view v) {
    constexpr std::string_view prefix = "ca-app-pub-";
    // The length is 11 + 16 + 1 + 10 = 38 characters. Checking it first means the loop below sees
    // exactly 27 characters once the prefix is gone, with the slash expected at index 16.
    if (v.size() != prefix.size() + 16 + 1 + 10 || v.substr(0, prefix.size()) != prefix) return false;
    v.remove_prefix(prefix.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold for bytes outside ASCII.
        const bool digit = std::isdigit(static_cast<unsigned char>(v[i])) != 0;
        if (i == 16 ? v[i] != '/' : !digit) return false;
    }
    return true;
}

bool isDeviceId(std::string_view v) {
    return v.size() == 32 && std::all_of(v.begin(), v.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

} // namespace

// Everything the sandbox holds; main thread only.
struct Sandbox {
    Channel channel{"ads", "ads.jsonl", "Ads"};
    double now = 0; // unscaled game seconds since the reset
    int nextId = 1;
    std::uint64_t nextOrder = 0;
    struct PendingLoad {
        // A point on the clock of now, not a time left: a load asked for at 2.0 with a latency of
        // 0.5 is due at 2.5.
        double due;
        std::uint64_t order;
        std::function<void()> complete;
    };
    // Kept in the order of asking, not by due time; advance() picks out and sorts the ones that
    // are due.
    std::vector<PendingLoad> loads;
    struct Screen {
        std::shared_ptr<FullScreenAd> ad;
        std::function<void(const Reward&)> onReward;
        std::string slot;
        double duration = 0, remaining = 0;
    };
    // Empty when no full-screen ad is showing. There is one place, so showAd() refuses a second ad
    // while it is taken.
    std::optional<Screen> screen;
    // Non-owning pointers: the constructor adds a view and the destructor removes it. A view that
    // was only destroy()ed is still listed, so readers of the list must check destroyed_.
    std::vector<BannerView*> bannerViews; // live, in creation order
    bool consent = false, ageRestricted = false;

    void note(const char* event, Json fields = Json::object()) {
        Json j = Json::object();
        j["event"] = event;
        // The event name goes in before the fields, and ordered_json keeps insertion order, so a
        // record starts with its event.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            j[it.key()] = it.value();
        channel.record(j);
    }
    static Json about(Format format, const std::string& unit, int id) {
        Json j = Json::object();
        j["format"] = formatName(format);
        j["unit"] = unit;
        // Ids start at 1, which leaves 0 free to mean that the record names no ad.
        if (id) j["ad"] = id;
        return j;
    }
    // Reads private members of the ad, which works because FullScreenAd names Sandbox as a friend.
    // That declaration refers to lv::sdk::ads::Sandbox, so the struct must stay outside the
    // unnamed namespace.
    static Json about(const FullScreenAd& ad) { return about(ad.format_, ad.unit_, ad.id_); }

    static void fail(const std::shared_ptr<FullScreenAd>& ad, const std::string& message);
    static void end(bool watched);
};

namespace {

Sandbox& sandbox() {
    // Built on first use, so a banner made or a setting given before open() already has a sandbox
    // to go to.
    static Sandbox s;
    return s;
}

void attachEngine() {
    if (Engine* engine = Engine::current()) attach(*engine);
}

std::string slotOf(const std::string& unit) {
    // The first match wins: if two slots are given the same unit id, the options of the one
    // earlier in Slots apply to both.
    for (const char* slot : Slots)
        if (unitId(slot) == unit) return slot;
    // A unit of no slot is still loaded and shown; scoped() then goes straight to the ads.*
    // options.
    return "";
}

// An option of the unit's slot, else of every slot.
std::string scoped(const std::string& slot, const char* name) {
    // Only "-" falls through to the general option. An empty text is a value of its own, so with
    // ads.load-error set, an empty ads.splash.load-error keeps splash loads free of that error.
    if (!slot.empty())
        if (std::string v = option("ads." + slot + "." + name); v != "-") return v;
    return option(std::string("ads.") + name);
}

// The error text is filled in for Kind::Error only; an empty result is told apart by its kind, not
// by a message.
struct Outcome {
    enum class Kind { Fill, NoFill, Error } kind = Kind::Fill;
    std::string error;
};

// How long a load takes, fixed when it is asked for.
double latencyOf(const std::string& slot) {
    // Text that is not a number reads as 0 with atof, and a negative value is raised to 0, so a
    // due time is not earlier than the request.
    return std::max(0.0, std::atof(scoped(slot, "latency").c_str()));
}

// Decided when the load completes, so going offline during a load fails it: offline first, then the
// load error, then the fill.
Outcome decide(const std::string& slot) {
    Outcome o;
    const Engine* engine = Engine::current();
    // Without a current engine there is no reachability to ask, and the load goes by the options
    // alone.
    if (engine && engine->reachability() == NetworkReachability::NotReachable) {
        o.kind = Outcome::Kind::Error;
        o.error = OfflineError;
    } else if (std::string error = scoped(slot, "load-error"); !error.empty()) {
        o.kind = Outcome::Kind::Error;
        o.error = error;
    } else if (scoped(slot, "fill") == "off") {
        o.kind = Outcome::Kind::NoFill;
    }
    return o;
}

AdValue paidValue() {
    // In micros, 1000 is 0.001 USD. Banner and full-screen ads report this same value.
    return {1000, "USD"};
}

// Shared by the four full-screen kinds; T needs a constructor taking the unit and the id. The
// callback gets an ad and no error on a fill, null and an error on a failure, and null with no
// error when there is no fill, so callers must test the ad and not just the error.
template <class T>
void loadFullScreen(Format format, const std::string& unit, const AdRequest& request,
                    std::function<void(std::shared_ptr<T>, const std::optional<AdError>&)> callback,
                    const char* orientation = nullptr) {
    attachEngine();
    Sandbox& s = sandbox();
    // Taken at the request, not at the fill, so the request, loaded and later show records carry
    // the same number. A load that fails or comes back empty uses up its id as well.
    const int id = s.nextId++;
    const std::string slot = slotOf(unit);
    Json fields = Sandbox::about(format, unit, id);
    fields["keywords"] = request.keywords;
    if (orientation) fields["orientation"] = orientation;
    s.note("request", fields);
    // The latency is read here and the outcome in the completion: changing ads.latency does not
    // move a load already waiting, while changing ads.fill still affects it. Everything is
    // captured by value because the caller's references may be gone by then.
    s.loads.push_back({s.now + latencyOf(slot), s.nextOrder++, [format, unit, id, slot, callback] {
                           Sandbox& s = sandbox();
                           const Outcome o = decide(slot);
                           Json about = Sandbox::about(format, unit, id);
                           if (o.kind == Outcome::Kind::Fill) {
                               // The ad first exists here. The posted closure shares ownership
                               // until the callback has run; after that the game must hold the
                               // pointer to keep the ad.
                               auto ad = std::make_shared<T>(unit, id);
                               s.note("loaded", about);
                               post([callback, ad] {
                                   if (callback) callback(ad, std::nullopt);
                               });
                           } else if (o.kind == Outcome::Kind::Error) {
                               about["error"] = o.error;
                               s.note("load-failed", about);
                               post([callback, error = o.error] {
                                   if (callback) callback(nullptr, AdError{error});
                               });
                           } else {
                               s.note("no-fill", about);
                               post([callback] {
                                   if (callback) callback(nullptr, std::nullopt);
                               });
                           }
                       }});
}

} // namespace

void Sandbox::fail(const std::shared_ptr<FullScreenAd>& ad, const std::string& message) {
    Json fields = about(*ad);
    fields["error"] = message;
    sandbox().note("failed-to-show", fields);
    // The closure holds a shared_ptr, so the ad outlives the wait in the queue even if the game
    // drops its own pointer right after show().
    post([ad, message] { ad->OnAdFullScreenContentFailed.raise(AdError{message}); });
}

// The ad on screen leaves it: watched to the end (the reward first, for the rewarded kinds) or closed.
void Sandbox::end(bool watched) {
    Sandbox& s = sandbox();
    // The caller must have checked that an ad is on screen, as the optional is dereferenced
    // unchecked. The place is emptied before any event is posted, so a listener of the close finds
    // it free and can show the next ad.
    Screen screen = std::move(*s.screen);
    s.screen.reset();
    // onReward is empty for interstitial and app-open ads, and for a rewarded ad shown with an
    // empty function; in those cases nothing is recorded or paid as a reward.
    if (watched && screen.onReward) {
        Reward reward{"coins", optionNumber("ads.reward-amount")};
        Json fields = about(*screen.ad);
        fields["type"] = reward.type;
        fields["amount"] = reward.amount;
        s.note("reward", fields);
        post([onReward = screen.onReward, reward] { onReward(reward); });
    }
    Json fields = about(*screen.ad);
    fields["watched"] = watched;
    s.note("closed", fields);
    post([ad = screen.ad] { ad->OnAdFullScreenContentClosed.raise(); });
}

const char* appStateName(AppState state) {
    return state == AppState::Background ? "Background" : "Foreground";
}

const char* formatName(Format format) {
    switch (format) {
    case Format::Banner:
        return "banner";
    case Format::Interstitial:
        return "interstitial";
    case Format::Rewarded:
        return "rewarded";
    case Format::RewardedInterstitial:
        return "rewarded-interstitial";
    case Format::AppOpen:
        return "app-open";
    }
    // Reached only by a value outside the enumerators; it gives such a value a valid name.
    return "interstitial";
}

// ---------------------------------------------------------------- options

void defineOptions(Registry& r) {
    auto seconds = checks::number(0, 3600);
    auto text = checks::text(200);
    r.define({"ads.latency", "0.5", "seconds of game time a load takes"}, seconds, nullptr);
    r.define({"ads.fill", "on", "off: loads come back with no ad and no error"}, checks::onOff(), nullptr);
    r.define({"ads.load-error", "", "a load fails with this error text (empty: none)"}, text, nullptr);
    r.define({"ads.show-error", "", "a show fails with this error text (empty: none)"}, text, nullptr);
    for (const char* slot : Slots) {
        const std::string p = std::string("ads.") + slot + ".";
        // Wraps a check so that it also accepts "-". Any other value goes to the wrapped check,
        // and its complaint is extended to mention the extra choice. The check is captured by
        // value because the wrapper outlives this loop.
        auto orInherit = [](OptionCheck check) -> OptionCheck {
            return [check](std::string_view v) -> std::string {
                if (v == "-") return "";
                std::string problem = check(v);
                return problem.empty() ? "" : problem + ", or - for the ads.* value";
            };
        };
        r.define({p + "latency", "-", std::string("ads.latency for the ") + slot + " unit"},
                 orInherit(seconds), nullptr);
        r.define({p + "fill", "-", std::string("ads.fill for the ") + slot + " unit"},
                 orInherit(checks::onOff()), nullptr);
        r.define({p + "load-error", "-", std::string("ads.load-error for the ") + slot + " unit"},
                 orInherit(text), nullptr);
        r.define({p + "show-error", "-", std::string("ads.show-error for the ") + slot + " unit"},
                 orInherit(text), nullptr);
    }
    // The minimum is above 0 because closeShowing() takes a countdown at 0 as watched; an ad of no
    // length would pay its reward on an immediate close.
    r.define({"ads.duration", "5", "seconds of the \"Test ad\" countdown"}, checks::number(0.1, 3600),
             nullptr);
    r.define(
        {"ads.wait", "off", "on: a shown ad waits for \"ad finish\" or \"ad close\" after its countdown"},
        checks::onOff(), nullptr);
    r.define({"ads.reward-amount", "10", "the amount a rewarded ad pays"}, checks::number(0, 1e9), nullptr);
    r.define({"ads.inspector-error", "", "the ad inspector closes with this error (empty: none)"}, text,
             nullptr);
    const auto unitForm = checks::pattern("an ad unit id: ca-app-pub- 16 digits / 10 digits", isUnitId);
    for (size_t i = 0; i < std::size(Slots); ++i)
        r.define({std::string("ads.unit.") + Slots[i], placeholderUnit(i),
                  std::string("the ") + Slots[i] + " ad unit id"},
                 unitForm, nullptr);
    r.define({"ads.test-device", PlaceholderTestDevice, "the test device id"},
             checks::pattern("32 upper-case hexadecimal characters", isDeviceId), nullptr);
    r.define({"ads.keyword", PlaceholderKeyword, "the keyword of every ad request"},
             checks::pattern("1 to 64 letters, digits, - or _",
                             [](std::string_view v) {
                                 return !v.empty() && v.size() <= 64 &&
                                        std::all_of(v.begin(), v.end(), [](char c) {
                                            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' ||
                                                   c == '_';
                                        });
                             }),
             nullptr);
}

std::string unitId(const std::string& slot) {
    return option("ads.unit." + slot);
}
std::string testDeviceId() {
    return option("ads.test-device");
}
std::string requestKeyword() {
    return option("ads.keyword");
}

// ---------------------------------------------------------------- set-up

void setRequestConfiguration(const RequestConfiguration& configuration) {
    // The configuration goes into the record and nowhere else; loads and shows do not depend on
    // it.
    const char* tag = configuration.tagForChildDirectedTreatment == TagForChildDirectedTreatment::Unspecified
                          ? "unspecified"
                      : configuration.tagForChildDirectedTreatment == TagForChildDirectedTreatment::True
                          ? "true"
                          : "false";
    sandbox().note("configuration", {{"child-directed", tag}, {"test-devices", configuration.testDeviceIds}});
}

void setiOSAppPauseOnBackground(bool pause) {
    sandbox().note("pause-on-background", {{"on", pause}});
}

void initialize(std::function<void(const InitializationStatus&)> onComplete) {
    attachEngine();
    sandbox().note("initialize");
    // The outcome is ready in every case, whatever the reachability or the load options say. The
    // second record is written inside the posted part, so it lands next to the moment the game is
    // told.
    post([onComplete] {
        sandbox().note("initialized");
        if (onComplete) onComplete(InitializationStatus{true});
    });
}

namespace AppStateEventNotifier {
int subscribe(std::function<void(AppState)> listener) {
    // The record is written per subscription, before its listener runs: two subscribers give two
    // app-state records for one change, and an empty listener still gives one.
    return subscribeAppState([listener](bool background) {
        const AppState state = background ? AppState::Background : AppState::Foreground;
        sandbox().note("app-state", {{"state", appStateName(state)}});
        if (listener) listener(state);
    });
}
void unsubscribe(int token) {
    unsubscribeAppState(token);
}
} // namespace AppStateEventNotifier

namespace MobileAdsEventExecutor {
void executeInUpdate(std::function<void()> action) {
    attachEngine();
    post(std::move(action));
}
} // namespace MobileAdsEventExecutor

namespace Mediation {
void setHasUserConsent(bool consent) {
    // Kept for hasUserConsent() and the record; ad loads do not look at either flag. reset() puts
    // both back to false.
    sandbox().consent = consent;
    sandbox().note("consent", {{"user-has-given-consent", consent}});
}
void setIsAgeRestrictedUser(bool restricted) {
    sandbox().ageRestricted = restricted;
    sandbox().note("consent", {{"user-is-age-restricted", restricted}});
}
bool hasUserConsent() {
    return sandbox().consent;
}
bool isAgeRestrictedUser() {
    return sandbox().ageRestricted;
}
} // namespace Mediation

void openAdInspector(std::function<void(const std::optional<AdError>&)> onClosed) {
    attachEngine();
    sandbox().note("inspector-open");
    std::optional<AdError> error;
    // Read when the inspector opens, so a change of the option before the queue runs does not
    // alter how this opening ends.
    if (std::string text = option("ads.inspector-error"); !text.empty()) error = AdError{text};
    post([onClosed, error] {
        Json fields = Json::object();
        if (error) fields["error"] = error->message;
        sandbox().note("inspector-closed", fields);
        if (onClosed) onClosed(error);
    });
}

// ---------------------------------------------------------------- the banner

BannerView::BannerView(std::string adUnitId, AdSize size, AdPosition position)
    : id_(sandbox().nextId++), unit_(std::move(adUnitId)), size_(size), position_(position),
      alive_(std::make_shared<bool>(true)) {
    // The id comes from the same sequence as full-screen loads, but belongs to the view: all loads
    // of one banner are recorded under one number. The view registers its own address, which is
    // why it cannot be copied.
    Sandbox& s = sandbox();
    s.bannerViews.push_back(this);
    Json fields = Sandbox::about(Format::Banner, unit_, id_);
    fields["size"] = {size.width, size.height};
    fields["position"] = position == AdPosition::Top      ? "top"
                         : position == AdPosition::Bottom ? "bottom"
                                                          : "center";
    s.note("create", fields);
}

BannerView::~BannerView() {
    std::erase(sandbox().bannerViews, this);
}

void BannerView::loadAd(const AdRequest& request) {
    attachEngine();
    Sandbox& s = sandbox();
    // A destroyed view ignores the load without a record, since the request would get no answer.
    if (destroyed_) return;
    Json fields = Sandbox::about(Format::Banner, unit_, id_);
    fields["keywords"] = request.keywords;
    s.note("request", fields);
    const std::string slot = slotOf(unit_);
    // alive_ is held by the view alone, so this weak pointer expires when the view is deleted. The
    // bool's value is not read; only its lifetime counts.
    std::weak_ptr<bool> alive = alive_;
    s.loads.push_back({s.now + latencyOf(slot), s.nextOrder++, [this, alive, slot] {
                           // The order of the tests matters: this may already be dangling, so
                           // destroyed_ can be read only after alive says the view exists.
                           if (alive.expired() || destroyed_) return;
                           Sandbox& s = sandbox();
                           const Outcome o = decide(slot);
                           Json about = Sandbox::about(Format::Banner, unit_, id_);
                           if (o.kind == Outcome::Kind::Fill) {
                               loaded_ = true;
                               s.note("loaded", about);
                               s.note("paid", about);
                               // Each posted event repeats the test, because a listener of an
                               // earlier event may destroy or delete the view before the next one
                               // runs.
                               post([this, alive] {
                                   if (!alive.expired() && !destroyed_) OnBannerAdLoaded.raise();
                               });
                               post([this, alive] {
                                   if (!alive.expired() && !destroyed_) OnAdPaid.raise(paidValue());
                               });
                           } else {
                               // Banners have no empty answer: a missing fill is reported as an
                               // error with its own text. loaded_ is left as it was, so a view
                               // that already had an ad stays drawn after a failed reload.
                               const std::string error =
                                   o.kind == Outcome::Kind::Error ? o.error : NoFillError;
                               about["error"] = error;
                               s.note("load-failed", about);
                               post([this, alive, error] {
                                   if (!alive.expired() && !destroyed_)
                                       OnBannerAdLoadFailed.raise(AdError{error});
                               });
                           }
                       }});
}

void BannerView::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    loaded_ = false;
    sandbox().note("destroy", Sandbox::about(Format::Banner, unit_, id_));
}

std::vector<BannerPlacement> banners() {
    // The size used when no engine is running; it gives a density of exactly 1.5.
    int w = 540, h = 960;
    if (const Engine* engine = Engine::current()) {
        w = engine->screenWidth();
        h = engine->screenHeight();
    }
    // The density at which a 360 x 640 dp portrait phone screen fits the screen: a banner keeps its
    // proportions and its share of the screen's height in portrait and in landscape.
    const double density = std::min(w / 360.0, h / 640.0);
    std::vector<BannerPlacement> out;
    for (const BannerView* b : sandbox().bannerViews) {
        if (!b->loaded_ || b->destroyed_) continue;
        BannerPlacement p;
        p.ad = b->id_;
        p.adUnitId = b->unit_;
        p.width = static_cast<int>(std::lround(b->size_.width * density));
        p.height = static_cast<int>(std::lround(b->size_.height * density));
        p.x = (w - p.width) / 2;
        p.y = b->position_ == AdPosition::Bottom ? 0
              : b->position_ == AdPosition::Top  ? h - p.height
                                                 : (h - p.height) / 2;
        out.push_back(p);
    }
    return out;
}

std::string bannerContent(bool open) {
    for (BannerView* b : sandbox().bannerViews) {
        if (!b->loaded_ || b->destroyed_) continue;
        // Only the first drawn banner in creation order is considered. If it is already in the
        // wanted state the command is refused; later banners are not tried.
        if (b->contentOpen_ == open)
            return open ? "the banner's content is already open" : "the banner's content is not open";
        b->contentOpen_ = open;
        sandbox().note(open ? "opened" : "closed", Sandbox::about(Format::Banner, b->unit_, b->id_));
        std::weak_ptr<bool> alive = b->alive_;
        post([b, alive, open] {
            if (alive.expired()) return;
            (open ? b->OnAdFullScreenContentOpened : b->OnAdFullScreenContentClosed).raise();
        });
        return "";
    }
    return "no banner is shown";
}

// ---------------------------------------------------------------- full-screen ads

void InterstitialAd::load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback) {
    // The slot comes from the unit id and not from the format, so the splash unit loaded through
    // this call follows the ads.splash.* options while its records say "interstitial".
    loadFullScreen<InterstitialAd>(Format::Interstitial, adUnitId, request, std::move(callback));
}
void RewardedAd::load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback) {
    loadFullScreen<RewardedAd>(Format::Rewarded, adUnitId, request, std::move(callback));
}
void RewardedInterstitialAd::load(const std::string& adUnitId, const AdRequest& request,
                                  LoadCallback callback) {
    loadFullScreen<RewardedInterstitialAd>(Format::RewardedInterstitial, adUnitId, request,
                                           std::move(callback));
}
void AppOpenAd::load(const std::string& adUnitId, ScreenOrientation orientation, const AdRequest& request,
                     LoadCallback callback) {
    loadFullScreen<AppOpenAd>(Format::AppOpen, adUnitId, request, std::move(callback),
                              orientation == ScreenOrientation::Portrait ? "portrait" : "landscape");
}

void FullScreenAd::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    sandbox().note("destroy", Sandbox::about(*this));
}

void FullScreenAd::showAd(std::function<void(const Reward&)> onReward) {
    attachEngine();
    Sandbox& s = sandbox();
    // Needs the ad to be owned by a shared_ptr, as those made by loadFullScreen() are; otherwise
    // shared_from_this throws bad_weak_ptr. It is taken before the checks so that a refusal can
    // post its event too.
    std::shared_ptr<FullScreenAd> self = shared_from_this();
    s.note("show", Sandbox::about(*this));
    if (destroyed_) return Sandbox::fail(self, "The ad has been destroyed.");
    if (used_) return Sandbox::fail(self, "The ad has already been shown.");
    // Tested before used_ is set, so an ad refused because the screen is taken can still be shown
    // later.
    if (s.screen) return Sandbox::fail(self, "Another full-screen ad is showing.");
    const std::string slot = slotOf(unit_);
    // Set before the show-error option is looked at: a show that fails by that option uses up the
    // ad, and a second try is told it has already been shown.
    used_ = true;
    if (std::string error = scoped(slot, "show-error"); !error.empty()) return Sandbox::fail(self, error);
    const double duration = optionNumber("ads.duration");
    // The screen shares ownership, so the ad lives until its close even if the game lets go of it.
    // The duration is fixed here; a later change of ads.duration applies to the next ad.
    s.screen = Sandbox::Screen{self, std::move(onReward), slot, duration, duration};
    s.note("opened", Sandbox::about(*this));
    s.note("impression", Sandbox::about(*this));
    Json paid = Sandbox::about(*this);
    paid["value"] = paidValue().value;
    paid["currency"] = paidValue().currencyCode;
    s.note("paid", paid);
    post([self] { self->OnAdFullScreenContentOpened.raise(); });
    post([self] { self->OnAdImpressionRecorded.raise(); });
    post([self] { self->OnAdPaid.raise(paidValue()); });
}

// ---------------------------------------------------------------- what is on screen

std::optional<Showing> showing() {
    const Sandbox& s = sandbox();
    if (!s.screen) return std::nullopt;
    Showing out;
    out.ad = s.screen->ad->id();
    out.format = s.screen->ad->format();
    out.slot = s.screen->slot;
    out.adUnitId = s.screen->ad->adUnitId();
    out.duration = s.screen->duration;
    out.remaining = s.screen->remaining;
    out.rewarded = static_cast<bool>(s.screen->onReward);
    // Asked on each call, as in advance(), so a change during the countdown applies to the ad
    // already on screen.
    out.waitsForEnd = optionOn("ads.wait");
    return out;
}

std::string finishShowing() {
    if (!sandbox().screen) return "no ad is showing";
    // Counts as watched even with time left on the countdown, so a rewarded ad pays at once.
    Sandbox::end(true);
    return "";
}

// Once the countdown has run out the ad has been watched: closing it then ends it as watched.
std::string closeShowing() {
    Sandbox& s = sandbox();
    if (!s.screen) return "no ad is showing";
    // The argument is worked out before end() runs, which matters because end() empties s.screen.
    Sandbox::end(s.screen->remaining <= 0);
    return "";
}

std::string clickShowing() {
    Sandbox& s = sandbox();
    if (!s.screen) return "no ad is showing";
    s.note("clicked", Sandbox::about(*s.screen->ad));
    // A click leaves the ad and its countdown as they are, and each further click is recorded and
    // raised again.
    post([ad = s.screen->ad] { ad->OnAdClicked.raise(); });
    return "";
}

// ---------------------------------------------------------------- time

void advance(double seconds) {
    Sandbox& s = sandbox();
    // With 0 seconds the clock stands still, yet loads already due are completed; the countdown
    // below is skipped.
    if (seconds > 0) s.now += seconds;
    // Loads that are due, by due time and then by the order they were asked for. A completion may ask
    // for another load: that one waits for a later point.
    std::vector<Sandbox::PendingLoad> due;
    // Waiting loads move to the front and due ones to the back, with split at the first due one.
    // The margin of 1e-9 absorbs rounding from adding up many small steps, so a load due at 0.5 is
    // not held back when the sum falls a hair short.
    auto split = std::stable_partition(s.loads.begin(), s.loads.end(),
                                       [&](const Sandbox::PendingLoad& l) { return l.due > s.now + 1e-9; });
    // The due loads leave s.loads before any of them runs: a completion that pushed a new load
    // into the vector being walked could reallocate it and invalidate the iterators.
    std::move(split, s.loads.end(), std::back_inserter(due));
    s.loads.erase(split, s.loads.end());
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (auto& l : due)
        l.complete();
    if (s.screen && seconds > 0) {
        s.screen->remaining = std::max(0.0, s.screen->remaining - seconds);
        if (s.screen->remaining <= 1e-9) {
            // Snapped to exactly 0 because closeShowing() tests for <= 0; a tiny remainder would
            // turn a finished ad into an early close.
            s.screen->remaining = 0;
            // With ads.wait on, the ad stays at 0 until a command ends it. The test is repeated on
            // each step, so turning the option off ends a waiting ad at the next advance.
            if (!optionOn("ads.wait")) Sandbox::end(true);
        }
    }
}

void reset() {
    Sandbox& s = sandbox();
    s.now = 0;
    s.nextId = 1;
    s.nextOrder = 0;
    // Pending loads are dropped, not completed: their callbacks do not come. The ad on screen
    // likewise goes without a reward or a close event.
    s.loads.clear();
    s.screen.reset();
    s.consent = false;
    s.ageRestricted = false;
}

// ---------------------------------------------------------------- the service's row

namespace {

// "ad finish", "ad close", "ad click", "ad banner open|close".
std::string adCommand(std::span<const std::string_view> w, bool run) {
    // The size is tested before the words, so w[1] and w[2] are read only where they exist.
    const bool one = w.size() == 2 && (w[1] == "finish" || w[1] == "close" || w[1] == "click");
    const bool banner = w.size() == 3 && w[1] == "banner" && (w[2] == "open" || w[2] == "close");
    if (!one && !banner) return "ad takes finish, close, click, or banner open|close";
    // With run false the command is checked for its form only; whether an ad is on screen comes
    // out when it is run.
    if (!run) return "";
    if (w[1] == "finish") return finishShowing();
    if (w[1] == "close") return closeShowing();
    if (w[1] == "click") return clickShowing();
    return bannerContent(w[2] == "open");
}

constexpr Command Commands[] = {{"ad", adCommand}};

// 0 means not added. open() adds the overlay only in that case, so opening twice without a close
// does not stack a second one.
int topLayerToken = 0; // the overlay's place on the UI's top layer while the services are open

void open(const OpenSettings&) {
    reset();
    if (!topLayerToken) topLayerToken = ui::topLayer::add(overlay::source());
}

void close() {
    // Clears the shown ad before the overlay is taken off the top layer.
    reset();
    ui::topLayer::remove(topLayerToken);
    topLayerToken = 0;
}

} // namespace

const Service& service() {
    static const Service row{"ads", defineOptions, open, advance, reset, close, Commands};
    return row;
}

} // namespace lv::sdk::ads
