// Turns the spectrum of one frame into one picture column: five colour bands
// relative to the frame's mean level, smoothed along the column.
#pragma once

#include "frames/frame_spectrum.h"
#include "picture/spectrum_column.h"

namespace quelvane {

// Writes all 512 entries of `column`; depends on nothing but `spectrum`.
void ColourColumn(const FrameSpectrum& spectrum, SpectrumColumn& column);

// The same through the code that processors without AVX2 run, which gives
// the same bits; ColourColumn takes it where AVX2 is missing.
void ColourColumnWithoutAvx2(const FrameSpectrum& spectrum, SpectrumColumn& column);

}  // namespace quelvane
