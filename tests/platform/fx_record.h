// A digest of particle systems' state, frame after frame: every particle's bytes field by field, the
// live count, the plays and whether each plays. Two runs that record the same bytes give the same digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/fx/fx.h"

namespace fxtest {

class ParticleRecord {
public:
    void add(const lv::ParticleSystem& ps) {
        word(static_cast<std::uint32_t>(ps.playCount()));
        word(ps.isPlaying() ? 1u : 0u);
        word(static_cast<std::uint32_t>(ps.particles().size()));
        for (const lv::ParticleSystem::Particle& p : ps.particles()) {
            for (int k = 0; k < 3; ++k)
                real(p.position[k]);
            for (int k = 0; k < 3; ++k)
                real(p.velocity[k]);
            for (int k = 0; k < 4; ++k)
                real(p.color[k]);
            real(p.size);
            real(p.age);
            real(p.lifetime);
            ++particles_;
        }
    }
    void add(lv::Vec3 v) {
        for (int k = 0; k < 3; ++k)
            real(v[k]);
    }
    std::uint64_t digest() const { return hash_; }
    std::size_t particles() const { return particles_; } // recorded, over all frames

private:
    void real(float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        word(b);
    }
    void word(std::uint32_t w) { // FNV-1a, a byte at a time
        for (int i = 0; i < 4; ++i) {
            hash_ ^= (w >> (8 * i)) & 0xffu;
            hash_ *= 1099511628211ull;
        }
    }
    std::uint64_t hash_ = 14695981039346656037ull;
    std::size_t particles_ = 0;
};

} // namespace fxtest
