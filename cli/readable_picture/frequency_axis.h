// How the plot's rows share out the frequencies from 0 Hz to the file's
// Nyquist frequency: in equal steps, or in equal ratios from a lowest
// frequency up. The grid that collects the spectra and the picture that
// draws it both place a frequency through these functions, so a row's
// content and the axis label beside it always agree.
#pragma once

namespace quelvane {

enum class FrequencyScale { linear, logarithmic };

struct FrequencyAxis {
    FrequencyScale scale = FrequencyScale::linear;
    double nyquistHz = 22'050;  // the top of the axis: half the file's sample rate
    double lowestHz = 20;       // the bottom of a logarithmic axis; a linear one starts at 0 Hz
};

// The band of `rows` equal bands, 0 at the bottom, that holds `hz`.
// Frequencies below the axis fall in band 0, those at or above its top in
// band rows - 1.
int FrequencyBand(const FrequencyAxis& axis, int rows, double hz);

// The frequency at `position` bands up the axis, 0 being its bottom and
// `rows` its top; fractions give points inside a band.
double FrequencyAtBand(const FrequencyAxis& axis, int rows, double position);

}  // namespace quelvane
