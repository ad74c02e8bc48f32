// The shop's tiles picture their skins: each tile's texture is the skin as modelled, wheels and all,
// not a swatch of one colour.
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/skin_preview.h"
#include "scenes/skins.h"
#include "tests/support/scene_fixture.h"

using namespace game;

namespace {

struct Picture {
    int opaque = 0, dark = 0, total = 0;
    std::set<std::uint32_t> colours;
};

Picture survey(const lv::Texture& t) {
    Picture p;
    const std::vector<std::uint8_t>& px = t.pixels();
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        ++p.total;
        if (px[i + 3] < 128) continue;
        ++p.opaque;
        if (px[i] < 45 && px[i + 1] < 45 && px[i + 2] < 45) ++p.dark; // tyres and the seat
        p.colours.insert(static_cast<std::uint32_t>(px[i]) << 16 |
                         static_cast<std::uint32_t>(px[i + 1]) << 8 | px[i + 2]);
    }
    return p;
}

TEST(ShopPreview, EveryTileShowsItsSkinRenderedNotAFlatColour) {
    lvtest::SceneFixture f;
    scenes::LevelSettings small;
    small.grassRows = 8;
    small.grassColumns = 6;
    f.boot(small, 2);
    ASSERT_EQ(f.engine.activeScene().buildIndex, 2);
    std::vector<std::vector<std::uint8_t>> seen;
    for (int n = 0; n < scenes::skins::count(); ++n) {
        SCOPED_TRACE(n);
        lv::GameObject* tile = f.named(fmt::format("Tile{}", n));
        ASSERT_TRUE(tile);
        lv::Transform* preview = tile->transform().find("Preview");
        ASSERT_TRUE(preview);
        const lv::Image* image = preview->gameObject().getComponent<lv::Image>();
        ASSERT_TRUE(image && image->texture);
        const Picture p = survey(*image->texture);
        // The model fills a good part of the picture, round a clear background.
        EXPECT_GT(p.opaque, p.total / 5);
        EXPECT_LT(p.opaque, p.total * 9 / 10);
        // Shaded faces in many colours, and the dark of its tyres and seat.
        EXPECT_GE(p.colours.size(), 20u);
        EXPECT_GT(p.dark, p.opaque / 50);
        for (const auto& other : seen)
            EXPECT_NE(other, image->texture->pixels()) << "two skins pictured alike";
        seen.push_back(image->texture->pixels());
    }
}

// A lone box, pictured: the faces turned to the sun are lighter than the others.
TEST(ShopPreview, APictureIsShadedByTheSun) {
    lvtest::SceneFixture f;
    lv::GameObject& cube = f.engine.createObject("Cube");
    lv::Renderer& r = cube.addComponent<lv::Renderer>();
    auto m = std::make_shared<lv::Material>();
    m->setColor({0.8f, 0.8f, 0.8f, 1});
    r.setSharedMaterial(m);
    const auto texture = scenes::preview::render(cube, 48);
    const Picture p = survey(*texture);
    EXPECT_GT(p.opaque, p.total / 4);
    EXPECT_GE(p.colours.size(), 3u) << "three faces in view, each its own light";
    lv::Renderer& none = f.engine.createObject("Empty").addComponent<lv::Renderer>();
    none.mesh = lv::MeshKind::None;
    EXPECT_EQ(survey(*scenes::preview::render(none.gameObject(), 8)).opaque, 0);
}

} // namespace
