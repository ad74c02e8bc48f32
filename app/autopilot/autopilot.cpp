#include "app/autopilot/autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "app/autopilot/ground_map.h"
#include "app/autopilot/steering.h"
#include "app/script.h"
#include "gameplay/Cutter.h"
#include "gameplay/GameManager.h"
#include "gameplay/PlayerController.h"
#include "platform/core/log.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/sdk/ads/ads.h"
#include "platform/ui/focus.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"

namespace app {

using game::Cutter;
using game::GameManager;
using game::PlayerController;

namespace {

constexpr const char* GrassTags[] = {"Grass", "Grass1"};
constexpr const char* WaterTag = "Water";
constexpr const char* SellTag = "SellPoint";
constexpr const char* BoxTag = "GrassBox";
constexpr const char* PlayButton = "Play";
constexpr double PressEvery = 1.0;    // seconds between presses of a Play button that is still there
constexpr double SettleTime = 1.0;    // a progress line once the wallet has been still this long
constexpr float Margin = 0.2f;        // kept beyond the mower's own size from where it would get wet
constexpr float StepUp = 0.3f;        // ground this far above the mower's feet still counts as its ground
constexpr float StepDown = 0.5f;      // and this far below
constexpr float WaypointReach = 0.3f; // a corner of the route counts as passed this close
constexpr float SellArrival = 0.5f;
constexpr double ReplanEvery = 0.5;
constexpr double StuckWindow = 1.5;
constexpr float StuckDistance = 0.15f;
constexpr double UncutGrace = 0.5; // standing on an item this long without cutting it gives it up
constexpr int Candidates = 8;      // nearest items looked at for a straight way
constexpr int LookAheadWays = 24;  // ways the finger tries at a large step
constexpr size_t MaxCells = 1 << 20;

std::optional<lv::Aabb> colliderBounds(const lv::GameObject& o, bool withChildren) {
    std::optional<lv::Aabb> box;
    for (lv::Collider* c : o.getComponents<lv::Collider>())
        if (c->isActiveAndEnabled()) box = box ? box->merged(c->worldBounds()) : c->worldBounds();
    if (!box && withChildren)
        for (lv::Transform* child : o.transform().children())
            if (auto b = colliderBounds(child->gameObject(), true)) box = box ? box->merged(*b) : *b;
    return box;
}

Rect groundRect(const lv::Aabb& b) {
    return {{b.min.x, b.min.z}, {b.max.x, b.max.z}};
}

lv::Vec2 centre(const Rect& r) {
    return (r.min + r.max) * 0.5f;
}

// The mower's ground: solid colliders (not the mower's own) whose tops are near its feet, and the water
// volumes with their surfaces.
std::unique_ptr<GroundMap> buildMap(lv::Engine& engine, const lv::GameObject& mower, float bodyRadius,
                                    float foot, float cutterReach) {
    std::vector<GroundMap::Area> ground, water;
    for (lv::Collider* c : engine.findObjectsOfType<lv::Collider>()) {
        if (c->isTrigger() || dynamic_cast<lv::CharacterController*>(c)) continue;
        if (c->transform().isChildOf(mower.transform())) continue;
        const lv::Aabb b = c->worldBounds();
        if (b.max.y < foot - StepDown || b.max.y > foot + StepUp) continue;
        ground.push_back({groundRect(b), b.max.y});
    }
    bool waterAtFoot = false;
    for (lv::GameObject* w : engine.findWithTag(WaterTag)) {
        lv::Aabb b;
        if (auto found = colliderBounds(*w, true)) {
            b = *found;
        } else {
            const lv::Vec3 p = w->transform().position(), half = glm::abs(w->transform().lossyScale()) * 0.5f;
            b = {{p.x - half.x, p.y, p.z - half.z}, {p.x + half.x, p.y, p.z + half.z}};
        }
        water.push_back({groundRect(b), b.max.y});
        waterAtFoot = waterAtFoot || b.max.y > foot - 0.05f;
    }
    if (ground.empty()) { // no solid ground found: everything around the water is ground
        Rect all{groundPoint(mower.transform().position()), groundPoint(mower.transform().position())};
        for (const GroundMap::Area& w : water)
            all = all.merged(w.rect);
        ground.push_back({all.grown(5), foot});
    }
    // Water at the mower's height is met by its cutting volume first; water below only by falling in.
    const float clearance = (waterAtFoot ? std::max(bodyRadius, cutterReach) : bodyRadius) + Margin;
    Rect all = ground.front().rect;
    for (const GroundMap::Area& g : ground)
        all = all.merged(g.rect);
    const float area = (all.max.x - all.min.x + 1) * (all.max.y - all.min.y + 1);
    const float cell = std::max(0.1f, std::sqrt(area / static_cast<float>(MaxCells)));
    return std::make_unique<GroundMap>(ground, water, clearance, cell);
}

class Autopilot {
public:
    Autopilot(Session& session, const AutoplaySettings& settings, AutoplayReport& report)
        : session_(session), settings_(settings), report_(report),
          finger_(session, settings.keys ? Finger::Hand::Keys : Finger::Hand::Touch) {}

    bool run(std::string& error);

private:
    bool boot();
    bool playShows() const;
    enum class Phase { Cut, ToSell, Selling, Leave };

    void frame(lv::GameObject& mower, Cutter& cutter);
    void progressLine(const GameManager& gm, const Cutter& cutter);
    void prepare(lv::GameObject& mower, const Cutter& cutter);
    std::optional<Rect> sellZone() const;
    bool chooseGrass(lv::Vec2 at);
    void plan(lv::Vec2 at, lv::Vec2 goal);
    void follow(lv::Vec2 at);
    void push(lv::Vec2 at, lv::Vec2 direction);
    bool stuck(lv::Vec2 at);
    float reach(float near) const { return std::max(near, stride_); }
    // A frame's travel longer than the margin kept from the shore: it can overshoot into the water.
    bool largeStep() const { return stride_ > Margin; }

    Session& session_;
    const AutoplaySettings& settings_;
    AutoplayReport& report_;
    Finger finger_;

    lv::Ref<lv::GameObject> mappedFor_; // the mower the map was made for
    std::unique_ptr<GroundMap> map_;
    Phase phase_ = Phase::Cut;
    lv::Ref<lv::GameObject> grass_;
    std::unordered_set<const lv::GameObject*> givenUp_;
    lv::Vec2 goal_{0};
    std::vector<lv::Vec2> route_;
    double plannedAt_ = -1e9;
    double arrivedAt_ = -1; // at the goal (sell zone or a grass item) since
    double nudgeUntil_ = -1;
    float stride_ = 0; // how far the mower drives in a frame: a grass item or corner nearer counts as reached
    bool heldBack_ = false; // standing this frame: every way's travel would leave the free ground
    lv::Vec2 nudge_{0};
    lv::Vec2 sampleAt_{0};
    double sampledAt_ = 0;
    bool wasSelling_ = false;
    double nextProgress_ = 0;
    int lastEarned_ = 0;
    double earnedAt_ = -1; // when the earnings last changed, while no line has told of it
};

// Makes the ground map for a new mower (a level that has just loaded).
void Autopilot::prepare(lv::GameObject& mower, const Cutter& cutter) {
    if (map_ && mappedFor_.get() == &mower) return;
    const lv::Vec3 at = mower.transform().position();
    float bodyRadius = 0.3f, foot = at.y;
    if (auto* controller = mower.getComponentInChildren<lv::CharacterController>()) {
        const lv::Capsule capsule = controller->worldCapsule();
        bodyRadius = capsule.radius;
        foot = std::min(capsule.a.y, capsule.b.y) - capsule.radius;
    }
    float cutterReach = bodyRadius;
    if (auto b = colliderBounds(cutter.gameObject(), false)) {
        const lv::Vec2 c = groundPoint(at);
        const Rect r = groundRect(*b);
        cutterReach = glm::length(glm::max(glm::abs(r.min - c), glm::abs(r.max - c)));
    }
    map_ = buildMap(session_.engine(), mower, bodyRadius, foot, cutterReach);
    mappedFor_ = mower;
    givenUp_.clear();
    grass_ = nullptr;
    route_.clear();
    phase_ = Phase::Cut;
}

std::optional<Rect> Autopilot::sellZone() const {
    std::vector<lv::GameObject*> zones = session_.engine().findWithTag(SellTag);
    if (zones.empty()) return std::nullopt;
    if (auto b = colliderBounds(*zones.front(), true)) return groundRect(*b);
    const lv::Vec2 p = groundPoint(zones.front()->transform().position());
    return Rect{p, p};
}

void Autopilot::plan(lv::Vec2 at, lv::Vec2 goal) {
    goal_ = goal;
    plannedAt_ = session_.time();
    std::optional<std::vector<lv::Vec2>> route = map_->route(at, goal);
    route_ = route ? *route : std::vector<lv::Vec2>{};
}

// The nearest uncut item with a straight clear way, else the nearest one with any way.
bool Autopilot::chooseGrass(lv::Vec2 at) {
    struct Item {
        lv::GameObject* object;
        float distance2;
    };
    std::vector<Item> items;
    for (const char* tag : GrassTags)
        for (lv::GameObject* g : session_.engine().findWithTag(tag)) {
            if (givenUp_.count(g)) continue;
            const lv::Vec2 p = groundPoint(g->transform().position());
            if (!map_->free(p)) {
                givenUp_.insert(g);
                continue;
            }
            const lv::Vec2 d = p - at;
            items.push_back({g, glm::dot(d, d)});
        }
    grass_ = nullptr;
    arrivedAt_ = -1;
    if (items.empty()) return false;
    const auto nearer = [](const Item& a, const Item& b) { return a.distance2 < b.distance2; };
    const size_t n = std::min<size_t>(Candidates, items.size());
    std::partial_sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n), items.end(), nearer);
    for (size_t i = 0; i < n; ++i) {
        const lv::Vec2 p = groundPoint(items[i].object->transform().position());
        if (map_->clear(at, p)) {
            grass_ = items[i].object;
            goal_ = p;
            route_ = {p};
            plannedAt_ = session_.time();
            return true;
        }
    }
    std::sort(items.begin(), items.end(), nearer);
    for (const Item& item : items) {
        const lv::Vec2 p = groundPoint(item.object->transform().position());
        plan(at, p);
        if (!route_.empty()) {
            grass_ = item.object;
            return true;
        }
        givenUp_.insert(item.object);
    }
    return false;
}

void Autopilot::follow(lv::Vec2 at) {
    while (route_.size() > 1 && glm::length(route_.front() - at) < reach(WaypointReach))
        route_.erase(route_.begin());
    if (session_.time() < nudgeUntil_) {
        push(at, nudge_);
        return;
    }
    if (route_.empty()) {
        finger_.lift();
        return;
    }
    push(at, route_.front() - at);
}

// Steers toward at + direction. The stick drives at full speed, so a large step can overshoot a near
// point into the water: from the free ground the mower then drives the way, of those whose whole
// travel stays on it, that ends nearest the point (the keys drive one of eight ways), or stands this
// frame when there is none.
void Autopilot::push(lv::Vec2 at, lv::Vec2 direction) {
    heldBack_ = false;
    const float length = glm::length(direction);
    if (!largeStep() || length <= 1e-6f || !map_->free(at)) {
        finger_.steer(direction);
        return;
    }
    // The ways to try: the keys' own, whole numbers so that the keys drive exactly them; or the one
    // asked for and others round it, alternately to either side.
    std::vector<lv::Vec2> ways;
    if (finger_.hand() == Finger::Hand::Keys) {
        ways = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    } else {
        const float asked = std::atan2(direction.y, direction.x), step = 2 * 3.14159265f / LookAheadWays;
        for (int i = 0; i < LookAheadWays; ++i) {
            const float angle = asked + static_cast<float>((i + 1) / 2 * (i % 2 ? 1 : -1)) * step;
            ways.emplace_back(std::cos(angle), std::sin(angle));
        }
    }
    std::optional<lv::Vec2> best;
    float nearest = std::numeric_limits<float>::infinity();
    for (lv::Vec2 way : ways) {
        const lv::Vec2 landing = at + glm::normalize(way) * stride_;
        const float distance = glm::length(at + direction - landing);
        if (distance < nearest - 1e-4f && map_->clear(at, landing)) {
            best = way;
            nearest = distance;
        }
    }
    heldBack_ = !best;
    finger_.steer(best ? *best : lv::Vec2(0));
}

// Whether the mower has been pushing without getting anywhere; starts a short nudge aside if so, when
// the way aside is clear.
bool Autopilot::stuck(lv::Vec2 at) {
    const double now = session_.time();
    if ((!finger_.touching() && !heldBack_) || now < nudgeUntil_ ||
        glm::length(at - sampleAt_) > StuckDistance) {
        sampleAt_ = at;
        sampledAt_ = now;
        return false;
    }
    if (now - sampledAt_ < StuckWindow) return false;
    const lv::Vec2 ahead =
        route_.empty() ? lv::Vec2(0, 1) : glm::normalize(route_.front() - at + lv::Vec2(1e-6f));
    const lv::Vec2 side(-ahead.y, ahead.x);
    nudge_ = map_->clear(at, at + side) ? side : -side;
    nudgeUntil_ = now + 0.5;
    sampleAt_ = at;
    sampledAt_ = now;
    return true;
}

void Autopilot::progressLine(const GameManager& gm, const Cutter& cutter) {
    std::fprintf(settings_.progress, "autoplay: wallet %d, boxes %d, earned %d of %d\n", gm.moneyCount,
                 cutter.grassBoxCount, gm.tempMoneyCount, GameManager::WinThreshold);
    std::fflush(settings_.progress);
    nextProgress_ = session_.time() + settings_.progressEvery;
}

void Autopilot::frame(lv::GameObject& mower, Cutter& cutter) {
    prepare(mower, cutter);
    const lv::Vec2 at = groundPoint(mower.transform().position());
    const double now = session_.time();
    const bool selling = cutter.selling();
    if (selling && !wasSelling_) ++report_.sellRuns;
    wasSelling_ = selling;
    const bool isStuck = stuck(at);
    if (const PlayerController* player = mower.getComponent<PlayerController>())
        stride_ = player->speed * static_cast<float>(session_.engine().clock().deltaTime);

    switch (phase_) {
    case Phase::Cut: {
        if (!cutter.canCut) {
            phase_ = Phase::ToSell;
            grass_ = nullptr;
            plannedAt_ = -1e9;
            arrivedAt_ = -1;
            break;
        }
        lv::GameObject* g = grass_.get();
        if (g && isStuck) givenUp_.insert(g);
        if (!g || !g->activeInHierarchy() || givenUp_.count(g)) {
            if (!chooseGrass(at)) {
                finger_.lift(); // nothing left to cut: the sales still under way may finish the level
                return;
            }
            g = grass_.get();
        } else if (now - plannedAt_ >= ReplanEvery) {
            plan(at, goal_);
        }
        if (glm::length(goal_ - at) < reach(WaypointReach)) {
            if (arrivedAt_ < 0) arrivedAt_ = now;
            if (now - arrivedAt_ >= UncutGrace) givenUp_.insert(g);
        } else if (!largeStep()) {
            arrivedAt_ = -1; // a large step swings about a near item: the grace runs from the first arrival
        }
        follow(at);
        return;
    }
    case Phase::ToSell: {
        if (selling) {
            phase_ = Phase::Selling;
            break;
        }
        std::optional<Rect> zone = sellZone();
        if (!zone) break;
        if (now - plannedAt_ >= ReplanEvery) plan(at, centre(*zone));
        if (glm::length(goal_ - at) <= SellArrival) {
            if (arrivedAt_ < 0) arrivedAt_ = now;
            // Standing in the zone without a sale: the contact was made earlier. Out and back in.
            if (now - arrivedAt_ >= 1.0) {
                const float out = (zone->max.y - zone->min.y) * 0.5f + 1.0f;
                for (lv::Vec2 d : {lv::Vec2(0, 1), lv::Vec2(0, -1), lv::Vec2(1, 0), lv::Vec2(-1, 0)})
                    if (map_->clear(at, centre(*zone) + d * out)) {
                        phase_ = Phase::Leave;
                        plan(at, centre(*zone) + d * out);
                        break;
                    }
                arrivedAt_ = -1;
            }
            break;
        }
        follow(at);
        return;
    }
    case Phase::Selling:
        // The boxes fly from the stack and ride with the mower until they reach the bin: stand till then.
        if (!selling && cutter.grassBoxCount == 0 && session_.engine().findWithTag(BoxTag).empty())
            phase_ = Phase::Cut;
        break;
    case Phase::Leave:
        if (glm::length(goal_ - at) <= SellArrival) {
            phase_ = Phase::ToSell;
            plannedAt_ = -1e9;
            break;
        }
        if (now - plannedAt_ >= ReplanEvery) plan(at, goal_);
        follow(at);
        return;
    }
    finger_.lift();
}

// An active, interactable button named "Play", or an immediate-mode control so labelled in the last
// frame's layout.
bool Autopilot::playShows() const {
    for (lv::GameObject* o : session_.engine().objects()) {
        if (o->name != PlayButton) continue;
        for (lv::Button* b : o->getComponents<lv::Button>())
            if (b->isActiveAndEnabled() && b->interactable) return true;
    }
    for (const lv::immediate::Control& c : lv::immediate::controls())
        if (c.label == PlayButton) return true;
    return false;
}

// Waits for the game to reach the scene to play: through the start scene (pressing Play when it
// shows) and any ad it shows. False with the outcome set when it does not get there.
bool Autopilot::boot() {
    const double start = session_.time();
    const std::int64_t startFrame = session_.frame();
    double pressedAt = -1e9;
    while (settings_.gameReady && !settings_.gameReady()) {
        report_.seconds = session_.time() - start;
        report_.frames = session_.frame() - startFrame;
        if (session_.quitting()) {
            report_.outcome = AutoplayReport::Outcome::Quit;
            return false;
        }
        if (report_.seconds >= settings_.limitSeconds - 1e-9) {
            report_.outcome = AutoplayReport::Outcome::TimeUp;
            return false;
        }
        if (report_.seconds >= settings_.bootLimitSeconds - 1e-9) {
            lv::Log::error(fmt::format("The start scene did not hand over to a game scene within {} s",
                                       static_cast<int>(settings_.bootLimitSeconds)));
            report_.outcome = AutoplayReport::Outcome::NotStarted;
            return false;
        }
        const double now = session_.time();
        if (!lv::sdk::ads::showing() && now - pressedAt >= PressEvery && playShows()) {
            pressedAt = now;
            if (settings_.keys) {
                // Tab until Play has the focus, then Enter (the first key only shows the ring).
                const std::optional<lv::ui::focus::Item> focused = lv::ui::focus::current(session_.engine());
                const lv::Key key =
                    focused && focused->name() == PlayButton && lv::ui::focus::ringShown(session_.engine())
                        ? lv::Key::Enter
                        : lv::Key::Tab;
                session_.input().keyDown(key);
                session_.input().keyUp(key);
            } else if (press(session_, PlayButton).empty()) {
                // As a player's click is: taken between frames and written into the recording.
                session_.input().recordCommand(std::string("press ") + PlayButton);
            }
        }
        session_.step();
    }
    return true;
}

bool Autopilot::run(std::string& error) {
    report_ = AutoplayReport{};
    const double start = session_.time();
    const std::int64_t startFrame = session_.frame();
    if (!boot()) {
        std::fprintf(settings_.progress, "%s\n", describe(report_).c_str());
        std::fflush(settings_.progress);
        return true;
    }
    nextProgress_ = session_.time() + settings_.progressEvery;
    for (int waited = 0;; ++waited) {
        GameManager* gm = GameManager::Instance.get();
        Cutter* cutter = Cutter::Instance.get();
        lv::GameObject* mower = findMower(session_.engine());
        report_.seconds = session_.time() - start;
        report_.frames = session_.frame() - startFrame;
        if (gm) {
            report_.wallet = gm->moneyCount;
            report_.earned = gm->tempMoneyCount;
        }
        if (cutter) report_.boxes = cutter->grassBoxCount;
        if (!gm || !cutter || !mower) {
            if (waited >= 60) {
                error =
                    std::string("this scene is not a level: no ") + (!gm       ? "GameManager"
                                                                     : !cutter ? "Cutter"
                                                                               : "object tagged \"Truck\"");
                finger_.lift();
                return false;
            }
            session_.step();
            continue;
        }
        if (gm->winPanel && gm->winPanel->activeInHierarchy()) {
            report_.outcome = AutoplayReport::Outcome::Won;
            break;
        }
        if (gm->retryPanel && gm->retryPanel->activeInHierarchy()) {
            report_.outcome = AutoplayReport::Outcome::Lost;
            break;
        }
        if (session_.quitting()) {
            report_.outcome = AutoplayReport::Outcome::Quit;
            break;
        }
        if (report_.seconds >= settings_.limitSeconds - 1e-9) {
            report_.outcome = AutoplayReport::Outcome::TimeUp;
            break;
        }
        if (lv::sdk::ads::showing()) { // a full-screen ad covers the game: wait for it to end
            finger_.lift();
            session_.step();
            continue;
        }
        frame(*mower, *cutter);
        if (gm->tempMoneyCount != lastEarned_) {
            lastEarned_ = gm->tempMoneyCount;
            earnedAt_ = session_.time();
        }
        if ((earnedAt_ >= 0 && session_.time() - earnedAt_ >= SettleTime) ||
            session_.time() >= nextProgress_) {
            progressLine(*gm, *cutter);
            earnedAt_ = -1;
        }
        session_.step();
    }
    finger_.lift();
    std::fprintf(settings_.progress, "%s\n", describe(report_).c_str());
    std::fflush(settings_.progress);
    return true;
}

} // namespace

bool autoplay(Session& session, const AutoplaySettings& settings, AutoplayReport& report,
              std::string& error) {
    Autopilot pilot(session, settings, report);
    return pilot.run(error);
}

std::string describe(const AutoplayReport& r) {
    const char* outcome = "";
    switch (r.outcome) {
    case AutoplayReport::Outcome::Won:
        outcome = "won";
        break;
    case AutoplayReport::Outcome::Lost:
        outcome = "lost (the retry panel shows)";
        break;
    case AutoplayReport::Outcome::TimeUp:
        outcome = "not won in time";
        break;
    case AutoplayReport::Outcome::Quit:
        outcome = "stopped: the game quit";
        break;
    case AutoplayReport::Outcome::NotStarted:
        outcome = "the start scene did not hand over";
        break;
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "autoplay: %s after %.1f s of game time (%lld frames), %d sell runs, wallet %d, boxes %d, "
                  "earned %d of %d",
                  outcome, r.seconds, static_cast<long long>(r.frames), r.sellRuns, r.wallet, r.boxes,
                  r.earned, GameManager::WinThreshold);
    return text;
}

} // namespace app
