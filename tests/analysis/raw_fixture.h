// Feeds a fixture's decoded samples to the analysis as a decoder would:
// planar blocks of a fixed length, with the integer samples for integer
// formats. The samples come from the files that make_fixtures.sh writes next
// to each analysis fixture (NAME.f32, NAME.s32: interleaved, as ffmpeg
// decodes them).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/audio_analysis.h"

namespace quelvane::test {

template <typename T>
std::vector<T> ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> values(bytes.size() / sizeof(T));
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(values.size() * sizeof(T)),
              reinterpret_cast<char*>(values.data()));
    return values;
}

// Runs the whole fixture through an AudioAnalysis made from `facts`; false
// when its samples are missing.
inline bool AnalyseFixture(const std::string& path, const AudioFacts& facts, AnalysisResult& result,
                           size_t blockLength = 4096, SpectrumObserver observer = {})
{
    const auto floats = ReadRaw<float>(path + ".f32");
    std::vector<int32_t> integers;
    if (facts.bitsPerSample > 0) integers = ReadRaw<int32_t>(path + ".s32");
    const size_t channels = facts.channels;
    if (floats.empty() || channels == 0 || (facts.bitsPerSample > 0 && integers.size() != floats.size())) return false;
    const size_t frames = floats.size() / channels;

    AudioAnalysis analysis(facts, std::move(observer));
    std::vector<std::vector<float>> planar(channels, std::vector<float>(blockLength));
    std::vector<std::vector<int32_t>> planarIntegers(channels, std::vector<int32_t>(blockLength));
    for (size_t start = 0; start < frames; start += blockLength) {
        const size_t length = std::min(blockLength, frames - start);
        DecodedBlock block;
        block.sampleRate = facts.sampleRate;
        block.length = length;
        for (size_t c = 0; c < channels; ++c) {
            for (size_t i = 0; i < length; ++i) {
                planar[c][i] = floats[(start + i) * channels + c];
                // ffmpeg's 32-bit integers are left-aligned; the decoder's are right-aligned.
                if (!integers.empty())
                    planarIntegers[c][i] = integers[(start + i) * channels + c] >> (32 - facts.bitsPerSample);
            }
            block.channels.emplace_back(planar[c].data(), length);
            if (!integers.empty()) block.integerChannels.emplace_back(planarIntegers[c].data(), length);
        }
        analysis.add(block);
    }
    result = analysis.finish();
    return true;
}

}  // namespace quelvane::test
