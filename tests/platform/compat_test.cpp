// The compatibility header, on the native build and in the browser's (run under node there): number
// text that reads back bit for bit and reads the same on both, and a routine through <coroutine>.
#include "platform/core/compat.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/routine.h"
#include "platform/render/gl/program.h"

namespace {

// toChars writes no terminating zero, so the string is cut at the returned end pointer. 64 bytes
// hold the longest text these tests produce.
template <class T> std::string text(T value) {
    char buffer[64];
    const auto result = lv::toChars(buffer, buffer + sizeof buffer, value);
    EXPECT_EQ(result.ec, std::errc());
    return std::string(buffer, result.ptr);
}

// Name `Bits` as the unsigned type of the same size as T: 64 bits for a double, 32 for a float.
// Comparing bits tells -0 from 0, which == would call equal.
template <class Bits, class T> void expectRoundTrip(T value) {
    const std::string written = text(value);
    // A value the reader has to overwrite, so a read that reports success but stores nothing shows
    // up.
    T read = -1;
    const auto result = lv::fromChars(written.data(), written.data() + written.size(), read);
    // A fatal assertion leaves this helper only; the calling test goes on with its next number.
    ASSERT_EQ(result.ec, std::errc()) << written;
    EXPECT_EQ(result.ptr, written.data() + written.size()) << written;
    EXPECT_EQ(lv::bitCast<Bits>(read), lv::bitCast<Bits>(value)) << written;
#ifndef __EMSCRIPTEN__
    // Natively the standard library writes floats too: the text is the same as its.
    char buffer[64];
    const auto standard = std::to_chars(buffer, buffer + sizeof buffer, value);
    EXPECT_EQ(written, std::string(buffer, standard.ptr));
#endif
}

TEST(Compat, NumbersWriteAsTheStandardLaysThemOut) {
    // The shortest digits that read back, in plain or exponent form, whichever is shorter, with
    // plain winning a tie: 100 beats 1e+02 by two characters, 0.001 and 1e-03 are both five long
    // so plain is kept, and 1e+10 beats eleven digits. An exponent has at least two digits.
    const struct {
        double value;
        const char* text;
    } doubles[] = {{0, "0"},
                   {-0.0, "-0"},
                   {1, "1"},
                   {0.1, "0.1"},
                   {1e10, "1e+10"},
                   {123456, "123456"},
                   {1.5e-7, "1.5e-07"},
                   {1e22, "1e+22"},
                   {5e-324, "5e-324"},
                   {-2.5, "-2.5"},
                   {1234.5678, "1234.5678"},
                   {0.001, "0.001"},
                   {100, "100"},
                   {1e100, "1e+100"},
                   {std::numeric_limits<double>::max(), "1.7976931348623157e+308"}};
    for (const auto& c : doubles)
        EXPECT_EQ(text(c.value), c.text) << c.text;
    // Floats need their own overload: 0.2f widened to a double would need many more digits than
    // "0.2" to read back.
    const struct {
        float value;
        const char* text;
    } floats[] = {{0.2f, "0.2"},    {1e10f, "1e+10"},          {1.5f, "1.5"},
                  {-0.2f, "-0.2"},  {16777216.0f, "16777216"}, {3.4028235e38f, "3.4028235e+38"},
                  {1e-45f, "1e-45"}};
    for (const auto& c : floats)
        EXPECT_EQ(text(c.value), c.text) << c.text;
    char buffer[8];
    // "0.125" needs five characters and is offered three.
    EXPECT_EQ(lv::toChars(buffer, buffer + 3, 0.125).ec, std::errc::value_too_large);
    const auto fixed = lv::toCharsFixed0(buffer, buffer + sizeof buffer, 1234.5);
    EXPECT_EQ(std::string(buffer, fixed.ptr), "1234"); // to even, as printf
}

TEST(Compat, RandomNumbersReadBackBitForBit) {
    // The fixed seed and the generator's standardised output give the same numbers in each run and
    // on both builds.
    std::mt19937_64 random(7);
    // Each round reads all 64 bits as a double and the upper 32 as a float, which reaches tiny,
    // huge and denormal values. The last number is bits % 200000 - 100000, divided by 100, so
    // -1000.00 to 999.99; the cast to int comes before the subtraction, which would wrap around in
    // unsigned arithmetic.
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        const double d = lv::bitCast<double>(bits);
        const float f = lv::bitCast<float>(static_cast<std::uint32_t>(bits >> 32));
        // Infinities and NaNs are left out, as the text of a NaN does not keep its bits.
        if (std::isfinite(d)) expectRoundTrip<std::uint64_t>(d);
        if (std::isfinite(f)) expectRoundTrip<std::uint32_t>(f);
        // Numbers as a game writes them: a few digits.
        expectRoundTrip<std::uint32_t>(static_cast<float>(static_cast<int>(bits % 200000) - 100000) / 100.0f);
    }
}

TEST(Compat, ReadingStopsAtTheNumberAndRejectsWhatDoesNotFit) {
    // 7 is a marker: where reading fails, the tests below expect it to be still there.
    double d = 7;
    const std::string partial = "1.5x";
    auto result = lv::fromChars(partial.data(), partial.data() + partial.size(), d);
    EXPECT_EQ(result.ec, std::errc());
    EXPECT_EQ(result.ptr, partial.data() + 3);
    EXPECT_EQ(d, 1.5);
    // A leading plus is refused, as std::from_chars does, and so is an exponent or sign with no
    // digits.
    for (const std::string bad : {"", "abc", "+1", ".", "e5", "-"}) {
        d = 7;
        result = lv::fromChars(bad.data(), bad.data() + bad.size(), d);
        EXPECT_EQ(result.ec, std::errc::invalid_argument) << bad;
        EXPECT_EQ(d, 7) << bad;
    }
    // Too small counts as out of range as well: 1e-400 lies below the smallest double, about
    // 5e-324, and is not rounded to 0.
    for (const std::string huge : {"1e400", "-1e400", "1e-400"}) {
        d = 7;
        result = lv::fromChars(huge.data(), huge.data() + huge.size(), d);
        EXPECT_EQ(result.ec, std::errc::result_out_of_range) << huge;
        EXPECT_EQ(d, 7) << huge;
    }
    float f = 7;
    // Fits a double but not a float, whose largest value is about 3.4e38.
    const std::string big = "1e39";
    EXPECT_EQ(lv::fromChars(big.data(), big.data() + big.size(), f).ec, std::errc::result_out_of_range);
    // With a zero mantissa the exponent does not matter, so this is a plain 0 and no range error.
    const std::string zero = "0e999";
    EXPECT_EQ(lv::fromChars(zero.data(), zero.data() + zero.size(), f).ec, std::errc());
    EXPECT_EQ(f, 0.0f);
    std::int64_t n = 0;
    const std::string count = "123";
    EXPECT_EQ(lv::fromChars(count.data(), count.data() + count.size(), n).ec, std::errc());
    EXPECT_EQ(n, 123);
}

// The routine's frame keeps the reference, so the caller's int must outlive the routine.
lv::Routine steps(int& progress) {
    progress = 1;
    co_await lv::NextFrame{};
    progress = 2;
    co_await lv::WaitSeconds{0.5f};
    progress = 3;
    throw std::runtime_error("done");
}

TEST(Compat, ARoutineSuspendsAtEachWaitAndKeepsItsError) {
    int progress = 0;
    lv::Routine routine = steps(progress);
    // Once released, the handle belongs to the test, which has to destroy it at the end.
    lv::Routine::Handle handle = routine.release();
    EXPECT_EQ(progress, 0); // starts suspended
    // No engine runs here: the test resumes by hand and reads from the promise what a scheduler
    // would wait for. Half a second is only a request, so the next resume goes on at once.
    handle.resume();
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(handle.promise().wait, lv::Routine::Wait::Frame);
    handle.resume();
    EXPECT_EQ(progress, 2);
    EXPECT_EQ(handle.promise().wait, lv::Routine::Wait::Scaled);
    EXPECT_EQ(handle.promise().seconds, 0.5f);
    EXPECT_FALSE(handle.done());
    // The throw does not leave resume(); it is kept in the promise and the routine counts as done.
    handle.resume();
    EXPECT_EQ(progress, 3);
    EXPECT_TRUE(handle.done());
    EXPECT_TRUE(handle.promise().error);
    handle.destroy();
}

// One shader source for both: the desktop's version line, or OpenGL ES 3.0's with its precisions.
TEST(Compat, AShaderFileGetsTheContextsVersionLine) {
    const std::string file = "#version 330 core\n#ifndef KIND\n#define KIND 0\n#endif\nvoid main() {}\n";
    const std::string text = lv::gl::versioned(file);
#ifdef __EMSCRIPTEN__
    // rfind from position 0 matches at the very start or not at all.
    EXPECT_EQ(text.rfind("#version 300 es\nprecision highp float;\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n#ifndef KIND\n#define KIND 0\n#endif\nvoid main() {}\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("330"), std::string::npos) << text;
#else
    EXPECT_EQ(text, file);
#endif
    EXPECT_EQ(lv::gl::versioned("void main() {}\n"), "void main() {}\n"); // no version line: left as it is
}

} // namespace
