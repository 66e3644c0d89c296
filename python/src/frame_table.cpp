/*
 * Decodes the file once, feeds each block's exact first channel to a CutoffAccumulator, and copies
 * each frame's numbers into a row. If the file cannot be opened, the table has no rows and carries
 * the decoder's reason and message. The first block without an exact first channel marks the file
 * as not MPEG and drops the rows gathered so far. A decode that stops partway keeps the rows read
 * before it stopped, together with the failure.
 */
#include "frame_table.h"

#include "entry/cutoff_call.h"

namespace quelvane::python {

FrameTable ReadFrameTable(const std::filesystem::path& path)
{
    FrameTable table;
    AudioDecoder decoder;
    if (!decoder.open(path)) {
        table.failure = decoder.failure();
        table.message = decoder.message();
        return table;
    }
    CutoffAccumulator cutoffs;
    // The loop ends when next() returns null; whether that was the end of the file or an error is
    // read from failure() afterwards.
    for (const DecodedBlock* block = decoder.next(); block != nullptr; block = decoder.next()) {
        // Blocks with an exact first channel are MPEG audio decoded by
        // libmad; any other format has no such frames.
        if (block->exactFirstChannel.empty()) {
            const AudioFacts& facts = decoder.facts();
            table.notMpeg = true;
            table.message = "frames lists the frames of MPEG audio, and this is " + facts.format +
                            (facts.codec.empty() ? "" : " (" + facts.codec + ")");
            // A table marked notMpeg carries no rows, even if earlier blocks had already given
            // some.
            table.rows.clear();
            return table;
        }
        const FrameCutoff frame = cutoffs.add(block->exactFirstChannel, block->sampleRate);
        table.rows.push_back({frame.frameNumber, frame.startSeconds, frame.fftLength, frame.cutoffHz,
                              frame.meanLevel, frame.sampleRate, frame.sampleCount});
    }
    table.failure = decoder.failure();
    // After a clean decode the message stays empty.
    if (table.failure != DecodeFailure::none) table.message = decoder.message();
    return table;
}

}  // namespace quelvane::python
