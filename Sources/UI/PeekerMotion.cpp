#include "UI/PeekerMotion.h"

namespace PeekerMotion {

const std::array<std::array<SparkFrame, 6>, 3> &sparks()
{
    static const std::array<std::array<SparkFrame, 6>, 3> table = {{
        {{{1.0f, 0.6}, {0.4f, 0.5}, {0.25f, 0.4}, {0.8f, 0.8}, {1.0f, 1.0}, {0.5f, 0.6}}},
        {{{0.35f, 0.4}, {1.0f, 1.0}, {0.5f, 0.6}, {0.3f, 0.4}, {0.7f, 0.7}, {0.3f, 0.4}}},
        {{{0.7f, 0.5}, {0.3f, 0.4}, {1.0f, 1.0}, {0.5f, 0.5}, {0.25f, 0.4}, {1.0f, 1.0}}},
    }};
    return table;
}

const std::array<std::array<double, 3>, 6> &dots()
{
    static const std::array<std::array<double, 3>, 6> table = {{{1.0, 0.25, 0.25},
                                                                  {1.0, 1.0, 0.25},
                                                                  {1.0, 1.0, 1.0},
                                                                  {0.25, 1.0, 1.0},
                                                                  {0.25, 0.25, 1.0},
                                                                  {0.25, 0.25, 0.25}}};
    return table;
}

KeyframeAnimation animation(const QString &keyPath, const QList<double> &values, double scale)
{
    KeyframeAnimation result;
    result.keyPath = keyPath;
    const qsizetype n = values.size();
    for (qsizetype i = 0; i <= n; ++i) {
        result.values.append(values[i % n] * scale);
        result.keyTimes.append(double(i) / double(n));
    }
    for (qsizetype i = 0; i < n; ++i)
        result.timingFunctions.append(TimingFunction::EaseInEaseOut);
    result.duration = 2.1;
    result.repeatForever = true;
    result.removedOnCompletion = false;
    return result;
}

} // namespace PeekerMotion
