#include "entry/picture_call.h"

#include "frames/frame_source.h"
#include "frames/frame_spectrum.h"
#include "picture/colour_column.h"
#include "picture/column_store.h"

namespace quelvane {

namespace {

// A frame is drawn when its number has reached firstFrame (unsigned
// comparison: from 2^31 on no frame ever does) and the store is still below
// maxColumns (signed: a negative limit admits nothing), or there is no limit.
bool InsideWindow(int32_t frameNumber, size_t stored, const PictureRequest& request)
{
    const bool started = static_cast<uint32_t>(frameNumber) >= request.firstFrame;
    const bool room = request.maxColumns == 0 || static_cast<int64_t>(stored) < request.maxColumns;
    return started && room;
}

bool LimitReached(size_t stored, int32_t maxColumns)
{
    return maxColumns != 0 && static_cast<int64_t>(stored) >= maxColumns;
}

}  // namespace

PictureOutcome RunPicture(const PictureRequest& request)
{
    PictureOutcome outcome;
    if (request.path.empty()) return outcome;

    FrameSource source;
    if (!source.open(request.path)) return outcome;
    return RunPicture(source, request);
}

PictureColumns::PictureColumns(const PictureRequest& request) : request_(request) {}

bool PictureColumns::add(std::span<const int32_t> firstChannel, int32_t frameNumber)
{
    frameCount_ = frameNumber;
    // Every frame is transformed, also those before the window.
    ComputeFrameSpectrum(firstChannel, work_, spectrum_);
    if (InsideWindow(frameNumber, store_.size(), request_)) {
        SpectrumColumn* column = store_.extend();
        if (column == nullptr) {
            // Out of memory or columns: draw what was gathered, but the
            // window was not drawn in full, so the call fails.
            storeFull_ = true;
            return false;
        }
        // Coloured where it is kept: no copy per frame.
        ColourColumn(spectrum_, *column);
    }
    return !LimitReached(store_.size(), request_.maxColumns);
}

PictureOutcome PictureColumns::finish(bool decodingFailed)
{
    PictureOutcome outcome;
    outcome.opened = true;
    outcome.failed = decodingFailed;
    outcome.storeFull = storeFull_;
    outcome.frameCount = frameCount_;
    outcome.columns = store_.size();
    outcome.save = request_.save ? request_.save(store_)
                                 : SaveSpectrogram(store_, request_.path, request_.outPath, request_.format);
    store_.release();
    return outcome;
}

PictureOutcome RunPicture(FrameSource& source, const PictureRequest& request)
{
    PictureColumns columns(request);
    while (source.nextFrame()) {
        if (!columns.add(source.firstChannel(), source.frameCount())) break;
    }
    source.close();
    return columns.finish(source.failed());
}

}  // namespace quelvane
