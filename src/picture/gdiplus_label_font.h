// The font of the scale labels on Windows, from the fonts GDI+ knows.
#pragma once

#include <string_view>

#include "picture/gdiplus_api.h"

namespace quelvane {

// A regular font of `family` at `emSizePoints` points: from the installed
// family of that name, else from the platform's generic sans-serif family.
// Null when neither gives a font. The caller deletes it (GdipDeleteFont).
gdiplus::GpFont* CreateLabelFont(std::u16string_view family, float emSizePoints) noexcept;

}  // namespace quelvane
