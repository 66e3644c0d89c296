// analysis_driver RATE CHANNELS [LOSSLESS] < SAMPLES
//
// Runs the analysis engine over interleaved 32-bit float samples read from
// standard input (as `ffmpeg -i FILE -f f32le -` writes them), in blocks of
// 4096, and prints one line: the bandwidth in Hz, the edge's depth (dB) and
// sharpness (dB/kHz), whether it is a wall, and the verdict. LOSSLESS (1)
// judges the samples as those of a lossless file.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/audio_analysis.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: analysis_driver RATE CHANNELS [LOSSLESS] < SAMPLES\n");
        return 2;
    }
    quelvane::AudioFacts facts;
    facts.sampleRate = static_cast<unsigned>(std::atoi(argv[1]));
    facts.channels = static_cast<unsigned>(std::atoi(argv[2]));
    facts.lossless = argc > 3 && std::atoi(argv[3]) == 1;
    if (facts.sampleRate == 0 || facts.channels == 0) return 2;

    quelvane::AudioAnalysis analysis(facts);
    const size_t blockLength = 4096;
    std::vector<float> interleaved(blockLength * facts.channels);
    std::vector<std::vector<float>> planar(facts.channels, std::vector<float>(blockLength));
    for (;;) {
        const size_t read = std::fread(interleaved.data(), sizeof(float) * facts.channels, blockLength, stdin);
        if (read == 0) break;
        quelvane::DecodedBlock block;
        block.sampleRate = facts.sampleRate;
        block.length = read;
        for (unsigned c = 0; c < facts.channels; ++c) {
            for (size_t i = 0; i < read; ++i) planar[c][i] = interleaved[i * facts.channels + c];
            block.channels.emplace_back(planar[c].data(), read);
        }
        analysis.add(block);
    }
    const quelvane::AnalysisResult result = analysis.finish();
    std::printf("%.0f %.1f %.1f %d %s\n", result.bandwidthHz.value_or(0), result.edge.depthDb,
                result.edge.sharpnessDbPerKHz, result.edge.wall ? 1 : 0,
                std::string(quelvane::VerdictWord(result.verdict)).c_str());
    return 0;
}
