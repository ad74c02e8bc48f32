// Laying out the HUD's labels into glyph quads, as the UI renderer does every frame: rich-text tags
// read, lines measured and wrapped, glyphs placed. The floor writes the same vertices from a copy, so
// the ratio shows what layout costs beyond filling the vertex list.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/render/gl/ui_renderer.h"

namespace {

struct Label {
    std::string text;
    lv::Vec2 min, size;
    float fontSize;
};

const std::vector<Label>& hud() {
    static const std::vector<Label> labels = {
        {"Level 12", {130, 872}, {280, 56}, 40},
        {"1240", {410, 872}, {110, 56}, 38},
        {"<color=#FFD24A>240</color> / <b>1700</b>", {170, 790}, {200, 40}, 28},
        {"<b>3</b> / 5", {20, 740}, {120, 40}, 28},
        {"<color=red><b>FULL!</b></color> Go sell", {60, 713}, {420, 64}, 44},
        {"Hold and drag to drive the mower over the grass", {40, 300}, {460, 120}, 32},
    };
    return labels;
}

void layOut(lv::gl::UiRenderer& r) {
    r.clear();
    for (const Label& l : hud())
        r.addText(l.text, l.min, l.size, l.fontSize, 1, {1, 1, 1, 1}, false);
}

void BM_TextFloorCopyVertices(benchmark::State& state) {
    lv::gl::UiRenderer r;
    layOut(r);
    const std::vector<lv::gl::UiRenderer::Vertex> made = r.vertices();
    std::vector<lv::gl::UiRenderer::Vertex> out;
    for (auto _ : state) {
        out.clear();
        out.insert(out.end(), made.begin(), made.end());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["glyphs"] = static_cast<double>(made.size() / 6);
}
BENCHMARK(BM_TextFloorCopyVertices);

void BM_TextLayOutHud(benchmark::State& state) {
    lv::gl::UiRenderer r;
    layOut(r); // the glyphs are baked on first use, before timing
    for (auto _ : state) {
        layOut(r);
        benchmark::DoNotOptimize(r.vertices().data());
        benchmark::ClobberMemory();
    }
    state.counters["glyphs"] = static_cast<double>(r.vertices().size() / 6);
}
BENCHMARK(BM_TextLayOutHud);

} // namespace
