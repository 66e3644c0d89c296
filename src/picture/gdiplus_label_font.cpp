#include "picture/gdiplus_label_font.h"

#include <string>

namespace quelvane {

using namespace gdiplus;

namespace {

// The generic sans-serif family, fetched the first time a label font needs
// it and then held for the life of the library: GDI+ hands out a shared
// object that is never deleted. The outcome of that one fetch, a family or
// none, serves every later picture.
GpFontFamily* GenericSansSerif() noexcept
{
    static GpFontFamily* const family = [] {
        GpFontFamily* generic = nullptr;
        if (GdipGetGenericFontFamilySansSerif(&generic) != Ok) generic = nullptr;
        return generic;
    }();
    return family;
}

GpFont* CreateRegularFont(GpFontFamily* family, float emSizePoints) noexcept
{
    GpFont* font = nullptr;
    if (family == nullptr || GdipCreateFont(family, emSizePoints, FontStyleRegular, UnitPoint, &font) != Ok) {
        return nullptr;
    }
    return font;
}

}  // namespace

GpFont* CreateLabelFont(std::u16string_view family, float emSizePoints) noexcept
{
    GpFontFamily* named = nullptr;
    try {
        const std::wstring name(family.begin(), family.end());
        if (GdipCreateFontFamilyFromName(name.c_str(), nullptr, &named) != Ok) named = nullptr;
    } catch (...) {
        named = nullptr;
    }

    // A family that is not installed gives way to the generic one; so does
    // a family from which no font can be made.
    GpFont* font = CreateRegularFont(named != nullptr ? named : GenericSansSerif(), emSizePoints);
    if (font == nullptr) font = CreateRegularFont(GenericSansSerif(), emSizePoints);

    // The font holds what it needs of its family.
    if (named != nullptr) GdipDeleteFontFamily(named);
    return font;
}

}  // namespace quelvane
