#pragma once

#include "UI/LayerAnimation.h"

#include <array>

// The looping motions shared by PeekerView and TaskRunningChip: 2.1-second cycles with eased segments.
namespace PeekerMotion {

struct SparkFrame {
    float opacity;
    double scale;
};
// Six keyframes per spark.
const std::array<std::array<SparkFrame, 6>, 3> &sparks();
// Six steps of the three counting dots' opacities; dot i follows column i.
const std::array<std::array<double, 3>, 6> &dots();

// A looping keyframe animation through `values` and back to the first, each multiplied by `scale`.
KeyframeAnimation animation(const QString &keyPath, const QList<double> &values, double scale);

} // namespace PeekerMotion
