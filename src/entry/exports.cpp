// The library's whole boundary: two C functions. No exception leaves them.
#include "quelvane.h"

#include <algorithm>

#include "entry/cutoff_call.h"
#include "entry/picture_call.h"
#include "platform/utf16.h"

using namespace quelvane;

extern "C" QUELVANE_API int32_t QUELVANE_CALL Quelvane(const quelvane_char16* path, int32_t* report)
{
    // A null path is refused like an empty one; a null report has nowhere to
    // go, so the file is not even opened.
    if (report == nullptr) return 1;
    try {
        const CutoffOutcome outcome = RunCutoff(WideView(AsChar16(path)));
        if (!outcome.opened) return 1;
        std::copy(outcome.report.begin(), outcome.report.end(), report);
        return outcome.result();
    } catch (...) {
        return 1;
    }
}

extern "C" QUELVANE_API int32_t QUELVANE_CALL DarwFreqPicture(const quelvane_char16* path,
                                                              const quelvane_char16* outPath, uint32_t firstFrame,
                                                              int32_t maxColumns)
{
    try {
        PictureRequest request;
        request.path = WideView(AsChar16(path));
        request.outPath = AsChar16(outPath);
        request.firstFrame = firstFrame;
        request.maxColumns = maxColumns;
        return RunPicture(request).result();
    } catch (...) {
        return 1;
    }
}
