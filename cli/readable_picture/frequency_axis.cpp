#include "frequency_axis.h"

#include <algorithm>
#include <cmath>

namespace quelvane {

namespace {

// Where `hz` lies on the axis, 0 at its bottom and 1 at its top.
double AxisFraction(const FrequencyAxis& axis, double hz)
{
    if (axis.scale == FrequencyScale::linear) return hz / axis.nyquistHz;
    if (!(hz > axis.lowestHz)) return 0;
    return std::log(hz / axis.lowestHz) / std::log(axis.nyquistHz / axis.lowestHz);
}

}  // namespace

int FrequencyBand(const FrequencyAxis& axis, int rows, double hz)
{
    const double position = std::floor(AxisFraction(axis, hz) * rows);
    // A NaN frequency compares false everywhere and ends in band 0.
    if (!(position > 0)) return 0;
    if (position >= rows - 1) return rows - 1;
    return static_cast<int>(position);
}

double FrequencyAtBand(const FrequencyAxis& axis, int rows, double position)
{
    const double fraction = position / rows;
    if (axis.scale == FrequencyScale::linear) return fraction * axis.nyquistHz;
    return axis.lowestHz * std::pow(axis.nyquistHz / axis.lowestHz, fraction);
}

}  // namespace quelvane
