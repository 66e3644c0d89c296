// Writing an encoded picture to a named file without ever leaving a
// half-written one behind.
#pragma once

#include <string>
#include <string_view>

#include "picture/raster_view.h"

namespace quelvane {

// Whether `format` can hold a picture of this size: JPEG stops at 65,500
// pixels a side, PNG takes any size.
bool FormatHolds(ImageFormat format, int width, int height);

// Writes `raster` in `format` to the file `name` (UTF-16). A regular file, or
// a name that does not exist yet, is written to a temporary file beside it
// and then renamed into place, so the name shows either the old file or the
// whole new picture. Anything else that exists under the name (a device, a
// FIFO) is written in place and never replaced. False, with no temporary file
// left behind, when the name is not valid UTF-16, the format cannot hold the
// picture, or any step fails.
bool WritePictureFile(const RasterView& raster, std::u16string_view name, ImageFormat format) noexcept;

// The same under a name in the system's own bytes (not always UTF-8 on
// Linux), with the system's reason for a failure in `systemError` (0 when
// the format cannot hold the picture).
bool WritePictureFileNamed(const RasterView& raster, const std::string& name, ImageFormat format,
                           int& systemError) noexcept;

}  // namespace quelvane
