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

PictureOutcome RunPicture(FrameSource& source, const PictureRequest& request)
{
    PictureOutcome outcome;
    outcome.opened = true;

    ColumnStore store;
    SpectrumWorkspace work;
    FrameSpectrum spectrum;
    while (source.nextFrame()) {
        // Every frame is transformed, also those before the window.
        ComputeFrameSpectrum(source.firstChannel(), work, spectrum);
        if (InsideWindow(source.frameCount(), store.size(), request)) {
            SpectrumColumn* column = store.extend();
            if (column == nullptr) {
                // Out of memory or columns: draw what was gathered, but the
                // window was not drawn in full, so the call fails.
                outcome.storeFull = true;
                break;
            }
            // Coloured where it is kept: no copy per frame.
            ColourColumn(spectrum, *column);
        }
        if (LimitReached(store.size(), request.maxColumns)) break;
    }
    source.close();

    outcome.failed = source.failed();
    outcome.frameCount = source.frameCount();
    outcome.columns = store.size();
    outcome.save = request.save ? request.save(store)
                                : SaveSpectrogram(store, request.path, request.outPath, request.format);
    store.release();
    return outcome;
}

}  // namespace quelvane
