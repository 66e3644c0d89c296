// The fft_vectors tool, run as a separate program.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "dft_reference.h"

namespace quelvane {
namespace {

using testing::ChildOutcome;
using testing::ComplexVector;
using testing::RunProgram;

// The tool's path comes from the build as the FFT_VECTORS_PATH macro, and every test here runs
// that executable as a child through RunProgram.
const std::string toolPath = FFT_VECTORS_PATH;

// The file layout: the real parts, then the imaginary parts, each double as
// eight little-endian bytes.
std::string Encode(const ComplexVector& v)
{
    // All real parts come first, then all imaginary parts, so n points give 16n bytes; for
    // example, four points give the 64 bytes that the usage test below uses as valid input.
    std::string bytes;
    for (const std::vector<double>* part : {&v.re, &v.im}) {
        for (double value : *part) {
            // bit_cast keeps the double's exact bits, and taking the low byte before each shift
            // writes them little-endian whatever the host's byte order.
            std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
            for (int b = 0; b < 8; ++b) {
                bytes.push_back(static_cast<char>(bits & 0xffu));
                bits >>= 8;
            }
        }
    }
    return bytes;
}

TEST(FftVectors, WritesTheTransformBitForBit)
{
    for (int n : {1, 6, 74, 1024}) {
        SCOPED_TRACE(n);
        const ComplexVector in = testing::RandomVector(n, 5u);
        // The length is the only argument and the encoded vector is the child's input.
        const ChildOutcome outcome = RunProgram(toolPath, {std::to_string(n)}, Encode(in));
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        // The expected bytes come from the in-process Transform, encoded the same way, so the tool
        // must match the library bit for bit.
        EXPECT_EQ(outcome.out, Encode(testing::Transform(in)));
    }
}

TEST(FftVectors, ReadsLittleEndianLayout)
{
    // n = 2: (1 + 2i, 3 + 4i) gives (4 + 6i, -2 - 2i). Bytes spelled out.
    const std::string in(
        "\x00\x00\x00\x00\x00\x00\xf0\x3f"   // 1.0
        "\x00\x00\x00\x00\x00\x00\x08\x40"   // 3.0
        "\x00\x00\x00\x00\x00\x00\x00\x40"   // 2.0
        "\x00\x00\x00\x00\x00\x00\x10\x40",  // 4.0
        32);
    const std::string expected(
        "\x00\x00\x00\x00\x00\x00\x10\x40"   // 4.0
        "\x00\x00\x00\x00\x00\x00\x00\xc0"   // -2.0
        "\x00\x00\x00\x00\x00\x00\x18\x40"   // 6.0
        "\x00\x00\x00\x00\x00\x00\x00\xc0",  // -2.0
        32);
    const ChildOutcome outcome = RunProgram(toolPath, {"2"}, in);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, expected);
}

TEST(FftVectors, PrimeFactorAboveLimitEndsLikeTheTransform)
{
    const ComplexVector in{std::vector<double>(41, 1.0), std::vector<double>(41, 0.0)};
    const ChildOutcome outcome = RunProgram(toolPath, {"41"}, Encode(in));
    ASSERT_TRUE(outcome.exited);
    // Status 1 and this stdout text, with no final newline, are what MixedRadixFft itself produces
    // for a prime factor above its limit; the tool must add nothing to them, even on stderr.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out,
              "\nPrime factor of FFT length too large :     41"
              "\nPlease modify the value of maxPrimeFactor in mixfft");
    EXPECT_EQ(outcome.err, "");
}

TEST(FftVectors, BadUsageIsStatusTwoWithOneLine)
{
    // Four points are exactly 64 bytes, so in the argument cases only the argument is wrong, and
    // the 63-, 0- and 65-byte inputs fall just around a valid length.
    const std::string fourPoints(64, '\0');
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {"no length", {}, fourPoints},
        {"two arguments", {"4", "4"}, fourPoints},
        {"not a number", {"four"}, fourPoints},
        {"trailing text", {"4x"}, fourPoints},
        {"empty", {""}, fourPoints},
        {"zero", {"0"}, ""},
        {"negative", {"-4"}, fourPoints},
        {"beyond 32 bits", {"4294967300"}, fourPoints},
        {"short input", {"4"}, fourPoints.substr(0, 63)},
        {"no input", {"4"}, ""},
        {"long input", {"4"}, fourPoints + '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome outcome = RunProgram(toolPath, c.args, c.input);
        ASSERT_TRUE(outcome.exited);
        // 4294967300 must be refused and not wrapped, since modulo 2^32 it would be the valid
        // length 4.
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        ASSERT_FALSE(outcome.err.empty());
        // The first newline must be the last character, so the error message is exactly one line.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
}

}  // namespace
}  // namespace quelvane
