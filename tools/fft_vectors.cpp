// fft_vectors N < in.bin > out.bin
//
// Runs MixedRadixFft on one vector so that its results can be compared bit for
// bit with another implementation. in.bin holds exactly 2N little-endian
// doubles, the N real parts and then the N imaginary parts; out.bin gets the
// transform in the same layout. The input is read in full before the
// transform runs, so a length above the limit still needs its 2N doubles.
//
// Exit status: 0 on success; 1 when N has a prime factor above the transform's
// limit (the transform prints its own message and ends the process); 2 for
// bad usage or unreadable input or unwritable output, with one line on stderr.

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "fft/mixfft.h"

namespace {

constexpr int kUsageStatus = 2;

int Fail(const char* message)
{
    std::fprintf(stderr, "fft_vectors: %s\n", message);
    return kUsageStatus;
}

// A decimal length from 1 to INT_MAX, with nothing after the digits.
bool ParseLength(const char* text, int& n)
{
    if (*text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > INT_MAX) {
        return false;
    }
    n = static_cast<int>(value);
    return true;
}

// Byte order is fixed by the file format, not by the machine.
double DecodeDouble(const unsigned char* bytes)
{
    std::uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) {
        bits = (bits << 8) | bytes[b];
    }
    return std::bit_cast<double>(bits);
}

void EncodeDouble(double value, unsigned char* bytes)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    for (int b = 0; b < 8; ++b) {
        bytes[b] = static_cast<unsigned char>(bits & 0xffu);
        bits >>= 8;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int n = 0;
    if (argc != 2 || !ParseLength(argv[1], n)) {
        return Fail("usage: fft_vectors N < in.bin > out.bin  (N a length of at least 1)");
    }

    const std::size_t count = static_cast<std::size_t>(n);
    std::vector<unsigned char> bytes;
    std::vector<double> inRe, inIm, outRe, outIm;
    try {
        bytes.resize(2 * count * 8);
        inRe.resize(count);
        inIm.resize(count);
        outRe.resize(count);
        outIm.resize(count);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for a vector of length N");
    }
    if (std::fread(bytes.data(), 1, bytes.size(), stdin) != bytes.size()) {
        return Fail("input holds fewer than 2N doubles");
    }
    if (std::fgetc(stdin) != EOF) {
        return Fail("input holds more than 2N doubles");
    }

    for (std::size_t i = 0; i < count; ++i) {
        inRe[i] = DecodeDouble(&bytes[8 * i]);
        inIm[i] = DecodeDouble(&bytes[8 * (count + i)]);
    }

    quelvane::MixedRadixFft(n, inRe.data(), inIm.data(), outRe.data(), outIm.data());

    for (std::size_t i = 0; i < count; ++i) {
        EncodeDouble(outRe[i], &bytes[8 * i]);
        EncodeDouble(outIm[i], &bytes[8 * (count + i)]);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        return Fail("could not write the output");
    }
    return 0;
}
