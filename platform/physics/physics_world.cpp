/*
 * Tracks the enabled colliders, reports contacts between them and answers ray and region queries.
 * Each collider has a slot whose entry is filed as static in a grid, as static in the wide list,
 * or as moving. Changes only mark a slot dirty, and sync() refiles the dirty ones before a contact
 * pass or a query reads them. A contact pass finds the touching pairs, compares them with those of
 * the pass before and queues the differences as start and stop reports, which deliver() sends.
 * Grid searches share one stamp counter to skip colliders they have already seen.
 */
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

namespace lv {

namespace {
// A static collider over more cells than this is kept in the wide list, which every mover checks.
constexpr std::uint64_t kMaxCellsPerCollider = 64;
constexpr std::uint32_t kNoSlot = UINT32_MAX;
// Bounds the cost of one long way: past this many samples they lie further apart instead.
constexpr size_t kMaxSweepSamples = 64;
// Keeps the spacing above zero for a shape with a flat side, since the way's length is divided by
// it.
constexpr float kMinSweepSpacing = 0.01f;
} // namespace

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) {}

PhysicsWorld::~PhysicsWorld() {
    // Colliders may outlive the world. With world_ null, their setters, transform changes and
    // onDisable() no longer reach for it.
    for (Entry& e : entries_)
        if (e.collider) {
            e.collider->world_ = nullptr;
            e.collider->slot_ = kNoSlot;
        }
}

// ---------------------------------------------------------------- membership

void PhysicsWorld::add(Collider& c) {
    std::uint32_t slot;
    if (freeSlots_.empty()) {
        slot = static_cast<std::uint32_t>(entries_.size());
        entries_.emplace_back();
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        // The slot's former entry must not show through. An old mention of the slot in dirty_ may
        // remain and does no harm, as sync() skips a slot it has already handled.
        entries_[slot] = Entry{};
    }
    entries_[slot].collider = &c;
    // Serials grow with each add, so a collider that takes over a slot is still told apart from
    // the one that held it before.
    entries_[slot].serial = ++serial_;
    c.world_ = this;
    c.slot_ = slot;
    markDirty(slot);
}

void PhysicsWorld::remove(Collider& c) {
    const std::uint32_t slot = c.slot_;
    // Before the entry is cleared below: unfile() needs its filing, index and cells.
    unfile(slot);
    // Also before the clearing, since queueReports() reads both colliders from their entries.
    // Unless the object is being destroyed, these stops wait in the queue for the next delivery.
    for (const Pair& p : contacts_)
        if (p.a == slot || p.b == slot) queueReports(p, false);
    std::erase_if(contacts_, [slot](const Pair& p) { return p.a == slot || p.b == slot; });
    entries_[slot] = Entry{};
    freeSlots_.push_back(slot);
    c.world_ = nullptr;
    c.slot_ = kNoSlot;
    // An object being destroyed is gone after this: tell the other side while it can still be named.
    if (engine_.destroyPending(c)) deliver();
}

void PhysicsWorld::changed(Collider& c) {
    markDirty(c.slot_);
}

// A body that comes or goes can change the owner of any collider on its object or below, so the
// whole subtree is marked. The owners themselves are looked up later, in refile(), when the body's
// new state holds. Colliders that are not in this world are passed over.
void PhysicsWorld::bodyChanged(GameObject& object) {
    walk_.clear();
    walk_.push_back(&object);
    while (!walk_.empty()) {
        GameObject* o = walk_.back();
        walk_.pop_back();
        for (auto& component : o->components())
            if (auto* c = dynamic_cast<Collider*>(component.get()); c && c->world_ == this)
                markDirty(c->slot_);
        for (Transform* child : o->transform().children())
            walk_.push_back(&child->gameObject());
    }
}

void PhysicsWorld::markDirty(std::uint32_t slot) {
    Entry& e = entries_[slot];
    // The flag keeps a slot that changes many times between two syncs from being listed each time.
    if (e.dirty) return;
    e.dirty = true;
    dirty_.push_back(slot);
}

// The nearest live body, looking from the collider's own object upwards; null makes the collider
// static. A disabled body or one about to be destroyed does not end the search: a collider under a
// disabled Rigidbody still belongs to an enabled CharacterController further up.
const Component* PhysicsWorld::bodyOf(const Collider& collider) const {
    for (const Transform* t = &collider.transform(); t; t = t->parent())
        for (auto& c : t->gameObject().components()) {
            const Component* body = c.get();
            // Both classes are final: a body is one exactly.
            static_assert(std::is_final_v<Rigidbody> && std::is_final_v<CharacterController>);
            const std::type_info& type = typeid(*body);
            if (type != typeid(Rigidbody) && type != typeid(CharacterController)) continue;
            if (body->isActiveAndEnabled() && !engine_.destroyPending(*body)) return body;
        }
    return nullptr;
}

// ---------------------------------------------------------------- filing

void PhysicsWorld::sync() {
    for (size_t i = 0; i < dirty_.size(); ++i) {
        Entry& e = entries_[dirty_[i]];
        if (!e.collider || !e.dirty) continue; // left, or a slot listed twice
        e.dirty = false;
        refile(dirty_[i]);
    }
    dirty_.clear();
}

// Brings the entry's cached trigger flag and body up to date, then picks the filing: a body means
// Moving, too many cells means Wide, anything else the grid. The early returns leave an entry
// where it is when its place is still right; what was cached above them has been renewed by then.
void PhysicsWorld::refile(std::uint32_t slot) {
    Entry& e = entries_[slot];
    e.trigger = e.collider->isTrigger();
    e.body = bodyOf(*e.collider);
    if (e.body) { // moving: its shape is taken afresh whenever it is used
        if (e.filing == Filing::Moving) return;
        unfile(slot);
        e.filing = Filing::Moving;
        e.index = static_cast<std::uint32_t>(moving_.size());
        moving_.push_back(slot);
        return;
    }
    e.shape = e.collider->worldShape();
    e.bounds = bounds(e.shape);
    SpatialHash::CellRange cells = grid_.cellsOf(e.bounds);
    if (cells.cellCount() > kMaxCellsPerCollider) {
        if (e.filing == Filing::Wide) return;
        unfile(slot);
        e.filing = Filing::Wide;
        e.index = static_cast<std::uint32_t>(wide_.size());
        wide_.push_back(slot);
        return;
    }
    // Only grows until setCellSize() resets it, so it may be larger than what the grid holds now.
    // That costs walkGrid() some empty cells but loses no hit.
    gridBounds_ = gridBounds_.merged(e.bounds);
    // The grid stores just the slot number and the shape lives in the entry, so a move within the
    // same cells needs no refiling.
    if (e.filing == Filing::Grid && e.cells == cells) return;
    // Must run while e.cells still names the cells the slot was inserted in, because the grid
    // erases by them.
    unfile(slot);
    grid_.insert(slot, cells);
    e.cells = cells;
    e.filing = Filing::Grid;
}

void PhysicsWorld::unfile(std::uint32_t slot) {
    Entry& e = entries_[slot];
    // Removes in constant time by moving the last slot into the gap. From {4, 7, 9}, taking out 7
    // at index 1 gives {4, 9}, and the entry of slot 9 gets index 1. List order is therefore not
    // kept.
    auto takeOut = [&](std::vector<std::uint32_t>& list) {
        std::uint32_t last = list.back();
        list[e.index] = last;
        entries_[last].index = e.index;
        list.pop_back();
    };
    switch (e.filing) {
    case Filing::Grid:
        grid_.erase(slot, e.cells);
        break;
    case Filing::Wide:
        takeOut(wide_);
        break;
    case Filing::Moving:
        takeOut(moving_);
        break;
    case Filing::None:
        break;
    }
    e.filing = Filing::None;
}

void PhysicsWorld::setCellSize(float size) {
    grid_.setCellSize(size);
    // An inside-out box: merging the first bounds into it yields just those bounds, and until then
    // walkGrid() reads it as empty.
    gridBounds_ = {Vec3(math::Infinity), Vec3(-math::Infinity)};
    for (std::uint32_t slot = 0; slot < entries_.size(); ++slot) {
        Entry& e = entries_[slot];
        if (e.filing == Filing::Grid) e.filing = Filing::None; // the grid is empty now
        // Wide and moving colliders are marked too. For a static one the number of cells depends
        // on the cell size, so it may change between the wide list and the grid.
        if (e.collider) markDirty(slot);
    }
}

// Gives each search a number of its own. An entry that bears it has been seen in this search, so a
// collider filed in several cells is taken once and no marks need clearing between searches.
std::uint32_t PhysicsWorld::nextStamp() {
    if (++stamp_ == 0) { // wrapped: no entry may keep a stamp that could come round again
        for (Entry& e : entries_)
            e.stamp = 0;
        stamp_ = 1;
    }
    return stamp_;
}

// ---------------------------------------------------------------- contacts

void PhysicsWorld::afterLateUpdate() {
    sync();
    findPairs();
    // After findPairs(), because sweepOf() accepts only ways recorded under the current count;
    // before deliver(), so that a move made by a contact handler starts a new way for the next
    // pass.
    ++passes_;
    reportChanges();
    deliver();
}

// The mover's shape along the way its controller's moves took in this pass, ending with where it
// stands; a single sample when it was not moved so.
size_t PhysicsWorld::sweepOf(const Entry& m) {
    sweep_.clear();
    const auto* controller = dynamic_cast<const CharacterController*>(m.body);
    size_t samples = 1;
    float length = 0;
    // The last recorded point must be where the controller stands now. If its transform was set
    // elsewhere after the last move, the recorded way does not lead there, and only the present
    // place is tested.
    if (controller && controller->travelledPass_ == passes_ && controller->travelled_.size() >= 2 &&
        controller->travelled_.back() == controller->transform().position()) {
        const std::vector<Vec3>& way = controller->travelled_;
        for (size_t i = 1; i < way.size(); ++i)
            length += glm::distance(way[i - 1], way[i]);
        const Vec3 size = m.bounds.max - m.bounds.min;
        // Half the smallest side of the bounds, so that neighbouring samples overlap. A capsule of
        // radius 0.5 and height 2 gives 0.5: a way of 3 takes 6 samples, and beyond a way of 32
        // the cap of 64 widens the gaps.
        const float spacing = std::max(kMinSweepSpacing, 0.5f * std::min({size.x, size.y, size.z}));
        // A length that is not finite could not be converted to a sample count.
        if (std::isfinite(length) && length > spacing)
            samples = std::min(kMaxSweepSamples, static_cast<size_t>(std::ceil(length / spacing)));
    }
    if (samples > 1) {
        const std::vector<Vec3>& way = controller->travelled_;
        const Vec3 end = way.back();
        size_t leg = 1;
        float legStart = 0;
        // Places the samples before the last at even distances: with a way of 3 and 6 samples, at
        // 0.5, 1 and so on to 2.5. Those distances only grow, so leg moves forward through the way
        // just once.
        for (size_t k = 1; k < samples; ++k) {
            const float along = length * static_cast<float>(k) / static_cast<float>(samples);
            float legLength = glm::distance(way[leg - 1], way[leg]);
            while (leg + 1 < way.size() && legStart + legLength < along) {
                legStart += legLength;
                ++leg;
                legLength = glm::distance(way[leg - 1], way[leg]);
            }
            // A leg of no length would divide by zero; its end point is used. The clamp takes up
            // rounding in the summed lengths.
            const float f = legLength > 0 ? std::clamp((along - legStart) / legLength, 0.0f, 1.0f) : 1.0f;
            // m.shape stands at the end of the way, so the sample is shifted back from there: the
            // one at 0.5 on a straight way of 3 moves by -2.5. Rotation and scale are those of now
            // for the whole way.
            const Shape shape = m.shape.translated(glm::mix(way[leg - 1], way[leg], f) - end);
            sweep_.push_back({shape, bounds(shape)});
        }
    }
    sweep_.push_back({m.shape, m.bounds});
    return samples;
}

void PhysicsWorld::findPairs() {
    found_.clear();
    passed_.clear();
    stats_.candidates = 0;
    stats_.shapeTests = 0;
    // All moving shapes are renewed before any pair is tested, since each mover is compared with
    // movers later in the list. Static shapes are current from sync().
    for (std::uint32_t slot : moving_) {
        Entry& m = entries_[slot];
        m.shape = m.collider->worldShape();
        m.bounds = bounds(m.shape);
    }
    for (size_t i = 0; i < moving_.size(); ++i) {
        const std::uint32_t slot = moving_[i];
        const Entry& m = entries_[slot];
        if (engine_.destroyPending(*m.collider)) continue;
        const bool swept = sweepOf(m) > 1;
        // One box around the whole way picks the grid cells; considerAlong() then tests sample by
        // sample.
        Aabb reach = m.bounds;
        for (const Sample& sample : sweep_)
            reach = reach.merged(sample.bounds);
        const std::uint32_t stamp = nextStamp();
        grid_.forEach(grid_.cellsOf(reach), [&](std::uint32_t other) {
            Entry& s = entries_[other];
            if (s.stamp == stamp) return;
            s.stamp = stamp;
            ++stats_.candidates;
            if (swept)
                considerAlong(slot, m, other, s);
            else
                consider(slot, m, other, s);
        });
        for (std::uint32_t other : wide_) {
            ++stats_.candidates;
            if (swept)
                considerAlong(slot, m, other, entries_[other]);
            else
                consider(slot, m, other, entries_[other]);
        }
        // Starting at i + 1 takes each pair of movers once. Two movers are compared only where
        // they now stand, not along their ways.
        for (size_t j = i + 1; j < moving_.size(); ++j)
            consider(slot, m, moving_[j], entries_[moving_[j]]);
    }
    // reportChanges() walks these lists side by side and searches passed_ by halves, so both need
    // the order.
    std::sort(found_.begin(), found_.end());
    std::sort(passed_.begin(), passed_.end());
    stats_.staticColliders = entries_.size() - freeSlots_.size() - moving_.size();
    stats_.movingColliders = moving_.size();
}

// Rejects by the cheapest tests first, leaving the exact shape test for pairs whose bounds
// overlap.
void PhysicsWorld::consider(std::uint32_t slotA, const Entry& a, std::uint32_t slotB, const Entry& b) {
    if (!a.trigger && !b.trigger) return;
    if (a.body == b.body) return; // one body, or two static colliders
    if (!a.bounds.overlaps(b.bounds)) return;
    if (engine_.destroyPending(*b.collider)) return;
    ++stats_.shapeTests;
    if (overlaps(a.shape, b.shape)) found_.push_back(pair(slotA, slotB));
}

// A with its samples along its way (sweep_) against the static b: the first sample that touches says
// where they met; touching at the end is a contact, touching only before it a pass.
void PhysicsWorld::considerAlong(std::uint32_t slotA, const Entry& a, std::uint32_t slotB, const Entry& b) {
    if (!a.trigger && !b.trigger) return;
    if (a.body == b.body) return;
    if (engine_.destroyPending(*b.collider)) return;
    const size_t last = sweep_.size() - 1;
    for (size_t k = 0; k <= last; ++k) {
        const Sample& sample = sweep_[k];
        if (!sample.bounds.overlaps(b.bounds)) continue;
        ++stats_.shapeTests;
        if (!overlaps(sample.shape, b.shape)) continue;
        Pair p = pair(slotA, slotB);
        // The share of the way covered at first touch, used to order the starts: the third of 6
        // samples gives 3 / 6 = 0.5, the last one 1.
        p.met = static_cast<float>(k + 1) / static_cast<float>(last + 1);
        bool atEnd = k == last;
        // A first touch before the end does not tell whether the mover is still touching, so the
        // last sample decides between contact and pass.
        if (!atEnd && sweep_[last].bounds.overlaps(b.bounds)) {
            ++stats_.shapeTests;
            atEnd = overlaps(sweep_[last].shape, b.shape);
        }
        (atEnd ? found_ : passed_).push_back(p);
        return;
    }
}

// Puts the collider that joined first in front, so the same two colliders give the same pair
// whichever of them was the mover. Comparing one pass with the next relies on it.
PhysicsWorld::Pair PhysicsWorld::pair(std::uint32_t slotA, std::uint32_t slotB) const {
    if (entries_[slotA].serial > entries_[slotB].serial) std::swap(slotA, slotB);
    return {entries_[slotA].serial, entries_[slotB].serial, slotA, slotB};
}

// Queues one report for each side. Both slots must still hold their colliders; the references let
// deliver() notice an object that has gone by the time its turn comes.
void PhysicsWorld::queueReports(const Pair& p, bool start) {
    GameObject& a = entries_[p.a].collider->gameObject();
    GameObject& b = entries_[p.b].collider->gameObject();
    reports_.push_back({Ref<GameObject>(a), Ref<GameObject>(b), start});
    reports_.push_back({Ref<GameObject>(b), Ref<GameObject>(a), start});
}

// Both lists are sorted: what only the old one has stopped, what only the new one (or the passed
// one) has started, in the order met along the way; what was only passed stops again at once.
void PhysicsWorld::reportChanges() {
    starts_.clear();
    // Walks two sorted lists together, with w only moving forward. What is missing from without
    // goes to into or, when into is null, straight to the queue as a stop.
    auto onlyIn = [&](const std::vector<Pair>& from, const std::vector<Pair>& without,
                      std::vector<Pair>* into) {
        auto w = without.begin();
        for (const Pair& p : from) {
            while (w != without.end() && *w < p)
                ++w;
            if (w != without.end() && *w == p) continue;
            if (into)
                into->push_back(p);
            else
                queueReports(p, false);
        }
    };
    onlyIn(contacts_, found_, nullptr);
    onlyIn(found_, contacts_, &starts_);
    const size_t newContacts = starts_.size();
    // A pair already in contact before this pass does not start again here; if it no longer
    // touches, the first call has queued its stop.
    onlyIn(passed_, contacts_, &starts_);
    std::stable_sort(starts_.begin(), starts_.end(),
                     [](const Pair& x, const Pair& y) { return x.met < y.met; });
    for (const Pair& p : starts_)
        queueReports(p, true);
    // The stops of passed pairs follow all the starts. For a mover that crosses trigger A and ends
    // in B, the queue holds start A, start B, stop A. Without passed pairs the search is skipped.
    if (starts_.size() > newContacts)
        for (const Pair& p : starts_)
            if (std::binary_search(passed_.begin(), passed_.end(), p)) queueReports(p, false);
    // Hands over the sorted result as the old list for the next pass; remove() erases from it
    // without disturbing the order.
    contacts_.swap(found_);
    stats_.contacts = contacts_.size();
}

// Handlers may end more contacts (hiding what they touched): those join the queue and go out in turn.
void PhysicsWorld::deliver() {
    // A handler that destroys a collider comes back here through remove(). The nested call returns
    // at once, and the loop already running sends the new reports.
    if (delivering_) return;
    delivering_ = true;
    // Goes by index and reads the size afresh each time, because reports_ can grow and reallocate
    // while a handler runs. For the same reason the report's fields are copied out before sending.
    for (size_t i = 0; i < reports_.size(); ++i) {
        GameObject* target = reports_[i].target.get();
        GameObject* other = reports_[i].other.get();
        const bool start = reports_[i].start;
        // An object about to be destroyed is not told anything, but the other side still hears of
        // its contact with it.
        if (!target || !other || engine_.destroyPending(*target)) continue;
        if (start)
            engine_.sendContactStart(*target, *other);
        else
            engine_.sendContactStop(*target, *other);
    }
    reports_.clear();
    delivering_ = false;
}

// ---------------------------------------------------------------- queries

const std::vector<Shape>& PhysicsWorld::solidsNear(const Aabb& region, const CharacterController& self) {
    sync();
    solids_.clear();
    const std::uint32_t stamp = nextStamp();
    grid_.forEach(grid_.cellsOf(region), [&](std::uint32_t slot) {
        Entry& e = entries_[slot];
        if (e.stamp == stamp) return;
        e.stamp = stamp;
        if (!e.trigger && region.overlaps(e.bounds)) solids_.push_back(e.shape);
    });
    for (std::uint32_t slot : wide_) {
        const Entry& e = entries_[slot];
        if (!e.trigger && region.overlaps(e.bounds)) solids_.push_back(e.shape);
    }
    for (std::uint32_t slot : moving_) {
        const Entry& e = entries_[slot];
        // Leaves out the controller's own collider and those below it, which would otherwise block
        // its every move.
        if (e.trigger || e.collider->transform().isChildOf(self.transform())) continue;
        // The shape stored for a mover dates from the last contact pass, and it may have moved
        // since.
        Shape shape = e.collider->worldShape();
        if (region.overlaps(bounds(shape))) solids_.push_back(shape);
    }
    return solids_;
}

std::optional<RaycastHit> PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction,
                                                float maxDistance) {
    float len = glm::length(direction);
    // Written as negations so that NaN is refused too, along with a zero direction and a negative
    // distance.
    if (!(len > 0) || !(maxDistance >= 0)) return std::nullopt;
    const Vec3 d = direction / len;
    sync();
    std::optional<RaycastHit> best;
    auto test = [&](const Entry& e, const Shape& shape) {
        if (e.trigger) return;
        // Each hit shortens the reach for the tests after it, so best can only be replaced within
        // its own distance.
        float reach = best ? best->distance : maxDistance;
        if (auto hit = lv::raycast(shape, origin, d, reach))
            best = RaycastHit{e.collider, origin + d * hit->distance, hit->normal, hit->distance};
    };
    // Movers and wide colliders come first: a hit among them lets the grid walk stop earlier.
    for (std::uint32_t slot : moving_)
        test(entries_[slot], entries_[slot].collider->worldShape());
    for (std::uint32_t slot : wide_)
        test(entries_[slot], entries_[slot].shape);
    walkGrid(origin, d, maxDistance, best);
    return best;
}

// Steps through the grid cells the ray crosses, nearest first, until a hit is nearer than the next cell.
void PhysicsWorld::walkGrid(const Vec3& origin, const Vec3& d, float maxDistance,
                            std::optional<RaycastHit>& best) {
    if (gridBounds_.min.x > gridBounds_.max.x) return; // nothing filed yet
    float t0 = 0, t1 = best ? best->distance : maxDistance;
    for (int k = 0; k < 3; ++k) { // clip the ray to what the grid holds
        // Parallel to this pair of faces: the ray is either between them all the way or misses the
        // box, and dividing by d[k] would be useless.
        if (std::abs(d[k]) < 1e-12f) {
            if (origin[k] < gridBounds_.min[k] || origin[k] > gridBounds_.max[k]) return;
            continue;
        }
        float a = (gridBounds_.min[k] - origin[k]) / d[k];
        float b = (gridBounds_.max[k] - origin[k]) / d[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return;
    }
    const float size = grid_.cellSize();
    const SpatialHash::CellRange limits = grid_.cellsOf(gridBounds_);
    const Vec3 entry = origin + d * t0;
    // Rounding can put the entry point just outside the box, hence the clamp to the cells it
    // covers.
    glm::ivec3 cell = glm::clamp(grid_.cellsOf({entry, entry}).min, limits.min, limits.max);
    glm::ivec3 step(0);
    // Distances along the ray to the next cell border on each axis, and between two borders. With
    // cell size 2, origin x 1 and d.x 0.5, the walk in cell 0 has tNext 2 and tDelta 4. An axis
    // the ray does not move along stays at infinity and is not chosen.
    Vec3 tNext(math::Infinity), tDelta(math::Infinity);
    for (int k = 0; k < 3; ++k) {
        if (d[k] > 1e-12f) {
            step[k] = 1;
            tNext[k] = (static_cast<float>(cell[k] + 1) * size - origin[k]) / d[k];
            tDelta[k] = size / d[k];
        } else if (d[k] < -1e-12f) {
            step[k] = -1;
            tNext[k] = (static_cast<float>(cell[k]) * size - origin[k]) / d[k];
            tDelta[k] = -size / d[k];
        }
    }
    const std::uint32_t stamp = nextStamp();
    for (;;) {
        grid_.forEach({cell, cell}, [&](std::uint32_t slot) {
            Entry& e = entries_[slot];
            if (e.stamp == stamp) return;
            e.stamp = stamp;
            if (e.trigger) return;
            float reach = best ? best->distance : maxDistance;
            if (auto hit = lv::raycast(e.shape, origin, d, reach))
                best = RaycastHit{e.collider, origin + d * hit->distance, hit->normal, hit->distance};
        });
        // The axis whose border comes first decides which cell is next.
        int k = tNext.x < tNext.y ? (tNext.x < tNext.z ? 0 : 2) : (tNext.y < tNext.z ? 1 : 2);
        float leave = tNext[k];
        // A collider filed in this cell may be hit further on, in another cell, where something
        // nearer could stand. So a hit ends the walk only when it lies before this cell's border.
        if ((best && best->distance <= leave) || leave > t1) return;
        cell[k] += step[k];
        if (cell[k] < limits.min[k] || cell[k] > limits.max[k]) return;
        tNext[k] += tDelta[k];
    }
}

namespace Physics {
std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& direction, float maxDistance) {
    Engine* engine = Engine::current();
    // Calling without an engine is an error, kept apart from a ray that hits nothing, which
    // returns an empty result.
    if (!engine) throw std::logic_error("no engine is running");
    return engine->system<PhysicsWorld>().raycast(origin, direction, maxDistance);
}
} // namespace Physics

} // namespace lv
