// The face the scale labels are set in, found through fontconfig.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

namespace quelvane {

struct LabelFace {
    cairo_font_face_t* face = nullptr;
    std::string family;  // the chosen face's family name, UTF-8
};

// The face for labels asked for in `family`: the installed face of exactly
// that family when there is one, else the generic sans-serif face. Looked up
// once per family per process and kept for the life of the process; the
// caller never releases it. Null when no font is installed at all.
const LabelFace* FindLabelFace(std::u16string_view family) noexcept;

}  // namespace quelvane
