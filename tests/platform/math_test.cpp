#include <gtest/gtest.h>

#include "platform/math/math.h"

using namespace lv;

namespace {
void expectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f) {
    EXPECT_LT(glm::distance(actual, expected), tolerance)
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs (" << expected.x << ", "
        << expected.y << ", " << expected.z << ")";
}
bool sameRotation(const Quat& a, const Quat& b) {
    return std::fabs(glm::dot(a, b)) > 1 - 1e-5f;
}
} // namespace

TEST(Math, EulerTurnsAboutZThenXThenYLeftHanded) {
    struct Case {
        Vec3 euler, vector, expected;
    };
    const Case cases[] = {
        {{0, 90, 0}, math::Forward, math::Right}, // +y turns forward to the right
        {{90, 0, 0}, math::Forward, {0, -1, 0}},  // +x pitches forward down
        {{0, 0, 90}, math::Right, math::Up},      // +z rolls right to up
        {{0, 90, 0}, math::Right, {0, 0, -1}},
        {{0, 90, 90}, math::Right, math::Up},   // z first: right -> up, then y leaves up alone
        {{90, 90, 0}, math::Right, {0, 0, -1}}, // x leaves right alone, then y
        {{90, 0, 90}, math::Right, {0, 0, 1}},  // z: right -> up, then x: up -> forward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        expectNear(math::euler(c.euler) * c.vector, c.expected);
    }
}

TEST(Math, EulerAnglesRoundTripIntoZeroTo360) {
    const Vec3 cases[] = {{30, 45, 60}, {-30, 10, 0}, {10, 200, 300},
                          {0, -90, 0},  {80, 350, 5}, {-45, 0, -45}};
    for (const Vec3& e : cases) {
        Vec3 back = math::eulerAngles(math::euler(e));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        EXPECT_TRUE(sameRotation(math::euler(back), math::euler(e)));
    }
    expectNear(math::eulerAngles(math::euler(-30, 10, 0)), {330, 10, 0}, 1e-3f);
    // Straight down folds the roll into the yaw and still names the same rotation.
    Quat down = math::euler(90, 30, 20);
    Vec3 folded = math::eulerAngles(down);
    EXPECT_NEAR(folded.z, 0, 1e-3f);
    EXPECT_TRUE(sameRotation(math::euler(folded), down));
}

TEST(Math, LookRotation) {
    expectNear(math::eulerAngles(math::lookRotation({1, 0, 0})), {0, 90, 0}, 1e-3f);
    expectNear(math::eulerAngles(math::lookRotation({0, 0, -1})), {0, 180, 0}, 1e-3f);
    Quat q = math::lookRotation({1, -1, 0});
    expectNear(q * math::Forward, glm::normalize(Vec3(1, -1, 0)));
    EXPECT_GT((q * math::Up).y, 0) << "up stays on the side of the given up";
    expectNear(math::lookRotation({0, -2, 0}) * math::Forward, {0, -1, 0}); // parallel to up
    EXPECT_TRUE(sameRotation(math::lookRotation({0, 0, 0}), math::identity()));
    // A different up vector rolls about the forward axis.
    expectNear(math::lookRotation(math::Forward, math::Right) * math::Up, math::Right);
}

TEST(Math, RotateAroundLocalTakesRadians) {
    Quat yawed = math::euler(0, 90, 0);
    Quat q = math::rotateAroundLocal(yawed, math::Right, math::Pi / 2);
    // The local x axis of a yawed object is world -z; pitching about it turns its forward (world +x) down.
    expectNear(q * math::Forward, {0, -1, 0});
}

TEST(Math, NlerpTakesTheShorterArcAndNormalises) {
    Quat a = math::identity();
    Quat b = math::euler(0, 90, 0);
    EXPECT_TRUE(sameRotation(math::nlerp(a, b, 0.5f), math::euler(0, 45, 0)));
    EXPECT_TRUE(sameRotation(math::nlerp(a, -b, 0.5f), math::euler(0, 45, 0)));
    EXPECT_NEAR(glm::length(math::nlerp(a, b, 0.3f)), 1.0f, 1e-6f);
    EXPECT_TRUE(sameRotation(math::nlerp(a, b, 2.0f), b)) << "t is clamped";
}

TEST(Math, SmoothDampCarriesVelocityAndNeverOvershoots) {
    float v = 0;
    float x = math::smoothDamp(0, 10, v, 1.0f, 0.1f);
    EXPECT_NEAR(x, 0.172628f, 1e-5f);
    EXPECT_NEAR(v, 3.27579f, 1e-4f);
    for (int i = 0; i < 200; ++i) {
        x = math::smoothDamp(x, 10, v, 1.0f, 0.1f);
        ASSERT_LE(x, 10.0f);
    }
    EXPECT_NEAR(x, 10, 1e-3f);
    float capped = 0;
    float out = math::smoothDamp(0, 100, capped, 1.0f, 0.1f, 5.0f);
    EXPECT_LT(out, 0.5f + 1e-4f) << "max speed 5 for 0.1 s";

    Vec3 vel(0);
    Vec3 p(0);
    for (int i = 0; i < 300; ++i)
        p = math::smoothDamp(p, Vec3(3, 0, 4), vel, 0.3f, 1.0f / 60);
    expectNear(p, {3, 0, 4}, 1e-3f);
    // Along a line a point takes the number's steps, and the cap bounds the step's length.
    Vec3 along(0);
    expectNear(math::smoothDamp(Vec3(0), Vec3(0, 0, 10), along, 1.0f, 0.1f), {0, 0, 0.172628f}, 1e-5f);
    expectNear(along, {0, 0, 3.27579f});
    Vec3 slowed(0);
    EXPECT_LT(glm::length(math::smoothDamp(Vec3(0), Vec3(60, 0, 80), slowed, 1.0f, 0.1f, 5.0f)),
              0.5f + 1e-4f);
}

TEST(Math, MoveTowardsStopsAtTheTarget) {
    EXPECT_EQ(math::moveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_EQ(math::moveTowards(9.0f, 10.0f, 3.0f), 10.0f);
    EXPECT_EQ(math::moveTowards(0.0f, -10.0f, 3.0f), -3.0f);
    expectNear(math::moveTowards(Vec3(0), Vec3(3, 0, 4), 1.0f), {0.6f, 0, 0.8f});
    expectNear(math::moveTowards(Vec3(0), Vec3(3, 0, 4), 9.0f), {3, 0, 4});
}
