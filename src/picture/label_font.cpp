#include "picture/label_font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/utf16.h"

namespace quelvane {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using UniquePattern = std::unique_ptr<FcPattern, PatternDeleter>;

// Faces with the widths of Arial. The labels start 4 pixels into a band 50
// pixels wide and are five characters long; at 16 pixels DejaVu Sans, the
// usual sans-serif face here, sets "10000" 51 pixels wide, so its last digit
// would be cut at the picture's edge, while an Arial-metric face such as
// Liberation Sans sets it in about 44.5 pixels.
constexpr const char* arialMetricFamilies[] = {"Arial", "Liberation Sans", "Arimo"};

// fontconfig's best regular face for `family`; it substitutes another family
// when that one is not installed.
UniquePattern MatchFamily(const char* family)
{
    UniquePattern request(FcPatternCreate());
    if (!request || !FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family))) {
        return nullptr;
    }
    FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    FcResult result = FcResultNoMatch;
    return UniquePattern(FcFontMatch(nullptr, request.get(), &result));
}

// The face's family names include `family` (names compare without regard to
// case, as fontconfig and the fonts themselves treat them).
bool HasFamily(const FcPattern* face, const char* family)
{
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(face, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    }
    return false;
}

UniquePattern MatchExactFamily(const char* family)
{
    UniquePattern face = MatchFamily(family);
    if (face && !HasFamily(face.get(), family)) face.reset();
    return face;
}

// The generic sans-serif face: an Arial-metric face where one is installed,
// else whatever fontconfig makes of "sans-serif".
UniquePattern MatchSansSerif()
{
    UniquePattern face = MatchFamily("Arial");
    if (face) {
        for (const char* family : arialMetricFamilies) {
            if (HasFamily(face.get(), family)) return face;
        }
    }
    return MatchFamily("sans-serif");
}

std::optional<LabelFace> MakeLabelFace(const FcPattern* pattern)
{
    LabelFace label;
    FcChar8* name = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &name) == FcResultMatch) {
        label.family = reinterpret_cast<const char*>(name);
    }
    // The matched pattern names the font file, so cairo uses exactly this face.
    label.face = cairo_ft_font_face_create_for_pattern(const_cast<FcPattern*>(pattern));
    if (cairo_font_face_status(label.face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(label.face);
        return std::nullopt;
    }
    return label;
}

std::optional<LabelFace> ResolveLabelFace(std::u16string_view family)
{
    UniquePattern face;
    if (const auto name = Utf16ToUtf8(family); name && !name->empty()) face = MatchExactFamily(name->c_str());
    if (!face) face = MatchSansSerif();
    if (!face) return std::nullopt;
    return MakeLabelFace(face.get());
}

}  // namespace

const LabelFace* FindLabelFace(std::u16string_view family) noexcept
{
    // Every picture asks for the same family, so each lookup of the font
    // configuration is made once and its face kept for the life of the process.
    static std::mutex mutex;
    static std::map<std::u16string, std::optional<LabelFace>, std::less<>> faces;
    try {
        const std::lock_guard lock(mutex);
        auto found = faces.find(family);
        if (found == faces.end()) {
            found = faces.emplace(std::u16string(family), std::nullopt).first;
            try {
                found->second = ResolveLabelFace(family);
            } catch (...) {
                faces.erase(found);
                throw;
            }
        }
        return found->second ? &*found->second : nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace quelvane
