// The spectrogram picture: one pixel column per stored column, then a band
// 50 pixels wide with the frequency scale.
#pragma once

#include <memory>

#include "picture/column_store.h"
#include "picture/picture_surface.h"

namespace quelvane {

inline constexpr int scaleBandWidth = 50;

// A picture of (store.size() + 50) x 512 pixels holding the store's columns
// and the scale band. Null when the picture cannot be created; a picture
// whose columns cannot be locked is drawn without them.
std::unique_ptr<PictureSurface> ComposePicture(const ColumnStore& store) noexcept;

// Draws the columns of `store` and the scale band on `surface`, a black
// picture of (store.size() + 50) x 512 pixels.
void DrawPicture(PictureSurface& surface, const ColumnStore& store) noexcept;

}  // namespace quelvane
