#pragma once

#include <QList>
#include <QVariantList>
#include <QtGlobal>

// Shared by the kit's tests.
namespace UiTestSupport {

// Switches Reduce Motion for one test and back off when it ends.
struct ReduceMotion {
    explicit ReduceMotion(bool on) { qputenv("TOBREL_REDUCE_MOTION", on ? "1" : "0"); }
    ~ReduceMotion() { qputenv("TOBREL_REDUCE_MOTION", "0"); }
};

// Keyframe values as numbers.
inline QList<double> numbers(const QVariantList &values)
{
    QList<double> result;
    for (const QVariant &value : values)
        result.append(value.toDouble());
    return result;
}

} // namespace UiTestSupport
