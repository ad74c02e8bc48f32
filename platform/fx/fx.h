// Particle systems, observable (play counts, live particles) so tests can check them; headless nothing
// is drawn. The audio sources are in platform/audio/audio_source.h.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/fresh_on_copy.h"
#include "platform/core/registry.h"
#include "platform/math/math.h"

namespace lv {

class Material;

// A burst of small billboards. play() restarts it; it emits for `duration` (forever when looping) and
// its particles live `lifetime` seconds each, moving with their start speed under gravity.
//
// - play(): counts a play, emits burstCount particles at once and starts emitting emissionRate
//   particles per second for duration seconds of scaled time; a looping system emits its burst again
//   at the start of every cycle. Particles of an earlier play keep living.
// - Particles are in world space: born at the object's world position at their emission, moving in a
//   random direction within spreadAngle of the object's up (or forward, see emitAxis) at startSpeed.
// - update() (each frame, scaled time) emits, ages and moves them, and removes those past lifetime.
// - Random spread comes from the engine's seeded generator, so runs repeat.
// - A copy (instantiate) takes the settings and starts idle: no particles, no plays counted.
class ParticleSystem : public Behaviour<ParticleSystem> {
public:
    enum class EmitAxis { Up, Forward }; // the cone's axis: the object's up or forward
    struct Particle {
        Vec3 position; // world space
        Vec3 velocity;
        Vec4 color;
        float size;
        float age;
        float lifetime;
    };
    // The live particles, field by field: what each frame steps lies together.
    struct Store {
        std::vector<float> px, py, pz, vx, vy, vz, age;
        std::vector<float> end; // the least age at which each one is past its lifetime
        std::vector<Vec4> color;
        std::vector<float> size, lifetime;
        std::size_t head = 0; // the oldest live one; those before it are gone
        std::size_t count() const { return age.size() - head; }
        void push(const Particle& p, float endAge);
        void eraseFront(std::size_t n);                   // the n oldest
        void keep(const std::vector<std::uint8_t>& dead); // those not dead, dead[i] of the i-th live one
        void clear();
        void dropGone(); // those before head
        // f on every field's list.
        template <class F> void each(F&& f) {
            f(px), f(py), f(pz), f(vx), f(vy), f(vz), f(age), f(end), f(color), f(size), f(lifetime);
        }
    };
    // The live particles, oldest first, each read as a Particle.
    class Particles {
    public:
        class iterator {
        public:
            using value_type = Particle;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const Store* store, std::size_t i) : store_(store), i_(i) {}
            Particle operator*() const { return Particles(*store_)[i_]; }
            iterator& operator++() {
                ++i_;
                return *this;
            }
            iterator operator++(int) {
                iterator was = *this;
                ++i_;
                return was;
            }
            bool operator==(const iterator& o) const { return i_ == o.i_; }

        private:
            const Store* store_ = nullptr;
            std::size_t i_ = 0;
        };
        explicit Particles(const Store& store) : store_(store) {}
        std::size_t size() const { return store_.count(); }
        bool empty() const { return store_.count() == 0; }
        Particle operator[](std::size_t i) const {
            const Store& s = store_;
            i += s.head;
            return {{s.px[i], s.py[i], s.pz[i]},
                    {s.vx[i], s.vy[i], s.vz[i]},
                    s.color[i],
                    s.size[i],
                    s.age[i],
                    s.lifetime[i]};
        }
        Particle front() const { return (*this)[0]; }
        Particle back() const { return (*this)[size() - 1]; }
        iterator begin() const { return {&store_, 0}; }
        iterator end() const { return {&store_, size()}; }

    private:
        const Store& store_;
    };

    // Settings.
    Vec4 startColor{1, 1, 1, 1};
    float startSize = 0.05f;
    float startSpeed = 2.0f;
    float lifetime = 0.6f;
    float duration = 0.3f;
    bool loop = false;
    int burstCount = 12;       // particles emitted at play
    float emissionRate = 0;    // particles per second while emitting
    float gravity = 4.0f;      // downward acceleration
    float spreadAngle = 35.0f; // cone half-angle around the object's up, degrees
    EmitAxis emitAxis = EmitAxis::Up;
    bool playOnAwake = false;
    int maxParticles = 256;
    std::shared_ptr<Material> rendererMaterial; // the material of the system's renderer

    void play();
    void stop(); // stops emitting; live particles finish their lives
    void clear();
    bool isPlaying() const { return run_.playing; }
    bool isAlive() const { return run_.playing || run_.store.count() != 0; }
    int playCount() const { return run_.playCount; }
    Particles particles() const { return Particles(run_.store); }

    void awake() override;
    void update() override;
    // The renderer draws the particles of the systems in EnabledList<ParticleSystem>.
    void onEnable() override;
    void onDisable() override;
    EnabledSlot enabledSlot;

private:
    void emit(int count);
    struct Run {
        bool playing = false;
        int playCount = 0;
        float elapsed = 0;    // seconds into the current cycle
        float emitCarry = 0;  // fraction of a particle owed by the emission rate
        float spreadOf = NAN; // the spreadAngle cosMax is of (none yet)
        float cosMax = 1;
        float lifetimeOf = NAN; // the lifetime endAge is of (none yet)
        float endAge = 0;
        Store store;
        std::vector<std::uint8_t> dead; // scratch of update's removal
    };
    detail::FreshOnCopy<Run> run_; // a copy starts idle, with no particles
};

} // namespace lv
