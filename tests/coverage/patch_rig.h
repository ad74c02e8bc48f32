// A painted field patch in a few lines, for the coverage tests: a field plane whose removal canvas
// installs the grass mask, a bend canvas handed on by an RTSetter, the patch's trigger with its
// activator, corner markers and clipping template, a checker with its bar, and a mower (a moving
// sphere with a PositionPainter) that the test places. Frames are stepped with engine.step().
#pragma once

#include <bit>
#include <cstdint>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "coverage/GrassParticle.h"
#include "coverage/GrassPatchActivator.h"
#include "coverage/Kernels.h"
#include "coverage/PercentageChecker.h"
#include "coverage/PositionPainter.h"
#include "coverage/RTSetter.h"
#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "platform/paint/paint.h"
#include "platform/physics/physics.h"
#include "platform/render/gpu/gpu.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/field_patch.h"

namespace covtest {

struct RigOptions {
    int maskWidth = 64;
    int maskHeight = 64;
    int grassWidth = 16;
    int grassHeight = 16;
    lv::Vec3 fieldCenter{0, 0, 0};
    lv::Vec2 fieldSize{4, 4}; // metres along x and z
    bool paints = true;       // false: the mower's brushes are clear, so tests write the mask alone
    int scenes = 1;           // copies of the scene in the build list
    int checkerMaterialIndex = 0;
    std::optional<game::scenes::kit::ParticleLook> clipping{}; // the template's look (default: a plain one)
    std::function<void(lv::Scene&)> extra;                     // more objects, made after the rig's
};

// Grass colours that tell texels apart: red from the column, green from the row.
inline lv::Vec4 grassColour(int x, int y) {
    return {static_cast<float>(x * 9 % 256) / 255.0f, static_cast<float>(y * 13 % 256) / 255.0f, 0.5f, 1};
}

// A CPU-only compute shader whose kernel 0, "CSMain", is group.
inline std::shared_ptr<lv::gpu::ComputeShader>
cpuKernel(std::function<void(const lv::gpu::KernelContext&, int, int)> group) {
    return std::make_shared<lv::gpu::ComputeShader>(
        "Test", std::vector<lv::gpu::KernelSource>{{"CSMain", "", std::move(group)}});
}

inline std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

class PatchRig {
public:
    explicit PatchRig(RigOptions options = {}, int startScene = 0) : options_(options) {
        for (int i = 0; i < options.scenes; ++i)
            engine.sceneList().add(fmt::format("Patch{}", i), [o = options](lv::Scene& s) { build(s, o); });
        engine.loadScene(startScene);
        engine.step(); // loads, starts, runs the first frame
    }

    static void build(lv::Scene& s, const RigOptions& o) {
        auto plain = [](const char* name, int w, int h) {
            auto t = std::make_shared<lv::Texture>(name, w, h);
            t->fill({0, 0, 0, 1});
            return t;
        };
        // Canvases first: they install their textures before the others start.
        game::scenes::patch::Plan plan;
        plan.center = o.fieldCenter;
        plan.size = o.fieldSize;
        plan.names = {"Field", "Bend", "Patch", "Clipping", "Checker"};
        plan.clipping = game::scenes::kit::ParticleLook{};
        plan.clipping.axis = lv::ParticleSystem::EmitAxis::Forward;
        if (o.clipping) plan.clipping = *o.clipping;
        plan.fieldMaterial = std::make_shared<lv::Material>("Field", "Field");
        plan.fieldMaterial->setTexture("_NoGrassTex", plain("NoGrass", o.maskWidth, o.maskHeight));
        auto grass = std::make_shared<lv::Texture>("Grass", o.grassWidth, o.grassHeight);
        for (int y = 0; y < o.grassHeight; ++y)
            for (int x = 0; x < o.grassWidth; ++x) {
                const lv::Vec4 c = grassColour(x, y);
                std::uint8_t* p = &grass->pixels()[static_cast<size_t>((y * o.grassWidth + x) * 4)];
                for (int k = 0; k < 4; ++k)
                    p[k] = static_cast<std::uint8_t>(c[k] * 255.0f + 0.5f);
            }
        plan.fieldMaterial->setTexture("_GrassTex", grass);
        plan.bendMaterial = std::make_shared<lv::Material>("Bend", "Unlit");
        plan.bendMaterial->setTexture("_MainTex", plain("Bend", 32, 32));
        const game::scenes::patch::Canvases canvases = game::scenes::patch::buildCanvases(s, plan);
        game::scenes::patch::buildPatch(s, plan, canvases);

        lv::GameObject& bar = lv::ui::createElement("Bar", nullptr, {100, 100}, {200, 10});
        lv::Image& fill = bar.addComponent<lv::Image>();
        fill.filled = true;
        game::PercentageChecker& checker = game::scenes::patch::buildChecker(s, plan, canvases, fill);
        checker._matIndex = o.checkerMaterialIndex;

        lv::GameObject& mower = s.create("Mower");
        mower.transform().setPosition(Outside);
        mower.addComponent<lv::SphereCollider>(0.1f);
        mower.addComponent<lv::Rigidbody>().setKinematic(true);
        game::PositionPainter& painter = game::scenes::patch::addPainter(mower, 0.1f, 0.2f);
        if (!o.paints) painter._removeBrush.color.w = painter._bendBrush.color.w = 0;
        if (o.extra) o.extra(s);
    }

    // A patch trigger over the field of size at center (y 0), with its markers at the field's corners.
    static game::GrassPatchActivator& addPatch(lv::Scene& s, const char* name, lv::Vec3 center, lv::Vec2 size,
                                               lv::GameObject& field, lv::GameObject& bend,
                                               lv::GameObject& clipping) {
        game::scenes::patch::Canvases canvases;
        canvases.field = field.getComponent<lv::Renderer>();
        canvases.bend = bend.getComponent<lv::Renderer>();
        canvases.removal = field.getComponent<lv::PaintCanvas>();
        canvases.wind = bend.getComponent<lv::PaintCanvas>();
        return game::scenes::patch::addPatch(s, name, center, size, canvases, clipping);
    }

    game::PercentageChecker& checker() const { return *engine.findObjectOfType<game::PercentageChecker>(); }
    game::GrassPatchActivator& patch() const { return *engine.findObjectOfType<game::GrassPatchActivator>(); }
    game::PositionPainter& painter() const { return *engine.findObjectOfType<game::PositionPainter>(); }
    lv::GameObject& object(const char* name) const { return *engine.find(name); }
    lv::PaintCanvas& removal() const { return *object("Field").getComponent<lv::PaintCanvas>(); }
    lv::PaintCanvas& wind() const { return *object("Bend").getComponent<lv::PaintCanvas>(); }
    lv::Image& bar() const { return *object("Bar").getComponent<lv::Image>(); }
    lv::gpu::RenderTexture& mask() const { return *removal().renderTexture(0); }

    // Sets every mask pixel's red byte (green and blue 0, alpha 255).
    void writeMask(const std::function<std::uint8_t(int x, int y)>& red) const {
        lv::gpu::RenderTexture& m = mask();
        std::vector<std::uint8_t> bytes(static_cast<size_t>(m.width() * m.height() * 4), 0);
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x) {
                bytes[static_cast<size_t>((y * m.width() + x) * 4)] = red(x, y);
                bytes[static_cast<size_t>((y * m.width() + x) * 4 + 3)] = 255;
            }
        m.writePixels(bytes);
    }

    // Places the mower and runs a frame: its contacts go out at the end of it.
    void moveMower(lv::Vec3 to) {
        object("Mower").transform().setPosition(to);
        engine.step();
    }
    void enter() { moveMower(options_.fieldCenter); }
    void leave() { moveMower(Outside); }

    // Where a clipping of mask pixel (x, y) plays: the rig's markers span the field.
    lv::Vec3 pixelWorld(int x, int y) const {
        const lv::Vec3 from =
            options_.fieldCenter - lv::Vec3(options_.fieldSize.x, 0, options_.fieldSize.y) / 2.0f;
        return {
            static_cast<float>(x) / static_cast<float>(options_.maskWidth) * options_.fieldSize.x + from.x,
            options_.fieldCenter.y + 0.5f,
            static_cast<float>(y) / static_cast<float>(options_.maskHeight) * options_.fieldSize.y + from.z};
    }
    int plays() const {
        int n = 0;
        for (const auto& p : patch().particlePool)
            n += p->playCount();
        return n;
    }

    static constexpr lv::Vec3 Outside{50, 0, 50};

    lv::LogCapture log;
    lv::Engine engine;

private:
    RigOptions options_;
};

} // namespace covtest
