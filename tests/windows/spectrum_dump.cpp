// Writes what the library computes for every frame of each file given, bit
// for bit, so that the Linux and the Windows builds can be compared where
// their arithmetic could part: the transform (its trigonometry comes from
// each platform's C library), the levels and mean level taken from it, the
// frame's cut-off and its colour column.
//
//   spectrum_dump OUTDIR FILE...
//
// For FILE it writes OUTDIR/<base name of FILE>.frames: per frame, in the
// machine's (little-endian) order, int32 N, N doubles of the real and N of
// the imaginary part of the transform, 512 doubles of levels (those from N/2
// on are 0), the mean level as a double, the cut-off in hertz as int32 and
// the 512 entries of the colour column as uint32. Names are ASCII.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "entry/cutoff_counters.h"
#include "fft/mixfft.h"
#include "frames/frame_source.h"
#include "frames/frame_spectrum.h"
#include "picture/colour_column.h"

using namespace quelvane;

namespace {

std::string BaseName(const std::string& name)
{
    const size_t separator = name.find_last_of("/\\");
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

template <class T>
void Put(std::FILE* out, const T* values, size_t count)
{
    std::fwrite(values, sizeof(T), count, out);
}

bool Dump(const std::string& name, const std::string& outDir)
{
    FrameSource source;
    if (!source.open(std::u16string(name.begin(), name.end()))) return false;
    std::FILE* out = std::fopen((outDir + "/" + BaseName(name) + ".frames").c_str(), "wb");
    if (out == nullptr) return false;

    SpectrumWorkspace work;
    FrameSpectrum spectrum;
    SpectrumColumn column;
    std::vector<double> inRe(1024), inIm(1024), outRe(1024), outIm(1024);
    while (source.nextFrame()) {
        const auto samples = source.firstChannel();
        ComputeFrameSpectrum(samples, work, spectrum);
        ColourColumn(spectrum, column);

        // The same transform input as the frame spectrum's: the first N
        // samples, zeros behind a short frame.
        const int32_t n = spectrum.fftLength;
        std::fill(inRe.begin(), inRe.end(), 0.0);
        for (size_t i = 0; i < samples.size() && i < static_cast<size_t>(n); ++i) inRe[i] = samples[i];
        MixedRadixFft(n, inRe.data(), inIm.data(), outRe.data(), outIm.data());

        const int32_t cutoff = FrameCutoffHz(spectrum);
        Put(out, &n, 1);
        Put(out, outRe.data(), n);
        Put(out, outIm.data(), n);
        std::array<double, 512> levels{};
        std::copy_n(spectrum.levels.begin(), n / 2, levels.begin());
        Put(out, levels.data(), levels.size());
        Put(out, &spectrum.meanLevel, 1);
        Put(out, &cutoff, 1);
        Put(out, column.data(), column.size());
    }
    source.close();
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: spectrum_dump OUTDIR FILE...\n");
        return 2;
    }
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        if (!Dump(argv[i], argv[1])) {
            std::fprintf(stderr, "spectrum_dump: cannot read %s or write its frames\n", argv[i]);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
