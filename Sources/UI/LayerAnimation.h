#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <optional>

// A small model of animated drawing layers for the views that draw themselves: each AnimatedLayer has model
// values (opacity, translation, scale, position, background) and keyed keyframe animations over them. A view
// reads the presented value of each property at the current time when it paints, and keeps repainting while
// any animation runs. Key paths: "opacity", "transform.translation.x", "transform.translation.y",
// "transform.scale" (both axes), "transform.scale.x", "transform.scale.y", "position", "backgroundColor".
// Values are doubles, QPointF (position) or QColor (backgroundColor); positions and translations are in the
// view's own y-down coordinates. Main thread.

enum class TimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };

// The eased progress (0…1) of a cubic-Bézier timing curve at linear progress t (0…1).
double evaluateTiming(TimingFunction function, double t);

// The seconds of a monotonic clock shared by every animation. Tests may pin it.
namespace AnimationClock {
double now();
void setFixedTimeForTesting(std::optional<double> seconds);
} // namespace AnimationClock

struct KeyframeAnimation {
    QString keyPath;
    QVariantList values;
    // Normalized times (0…1), one per value; empty means evenly spaced.
    QList<double> keyTimes;
    // One per segment, or a single one for every segment; empty means linear.
    QList<TimingFunction> timingFunctions;
    double duration = 0.25;
    bool repeatForever = false;
    bool removedOnCompletion = true;

    // A two-value animation (what a basic from-to animation is).
    static KeyframeAnimation fromTo(const QString &keyPath, const QVariant &from, const QVariant &to,
                                    double duration, TimingFunction timing = TimingFunction::Default);
    // A breath: eased from `from` to `to` and back again over `halfPeriod` seconds each way, forever.
    static KeyframeAnimation breathing(
        const QString &keyPath, const QVariant &from, const QVariant &to, double halfPeriod);

    // The value at `elapsed` seconds after the animation began (wrapped for a repeating one).
    QVariant valueAt(double elapsed) const;
    bool isFinished(double elapsed) const { return !repeatForever && elapsed >= duration; }
};

QVariant interpolate(const QVariant &from, const QVariant &to, double progress);

class AnimatedLayer {
public:
    double opacity = 1;
    QPointF translation;
    QPointF scale{1, 1};
    QPointF position;
    QColor backgroundColor;
    bool hidden = false;

    // Adds (or replaces) the animation under `key`; a group adds several animations under one key and, when it
    // repeats forever, its animations should too.
    void addAnimation(const QString &key, const KeyframeAnimation &animation);
    void addAnimationGroup(const QString &key, const QList<KeyframeAnimation> &animations, double duration,
                           bool repeatForever = false);
    void removeAnimation(const QString &key);
    void removeAllAnimations();
    QStringList animationKeys() const;
    std::optional<KeyframeAnimation> animation(const QString &key) const;
    bool hasAnimations() const { return !m_animations.isEmpty(); }
    // Whether any of a view's layers has one: what keeps the view's AnimationTicker going.
    template<typename Layers>
    static bool anyHasAnimations(const Layers &layers)
    {
        return std::any_of(std::begin(layers), std::end(layers),
                           [](const AnimatedLayer &layer) { return layer.hasAnimations(); });
    }

    // The model value of a key path, and what is shown now: the last animation on that path that applies.
    QVariant modelValue(const QString &keyPath) const;
    void setModelValue(const QString &keyPath, const QVariant &value);
    QVariant presentedValue(const QString &keyPath, double now = AnimationClock::now()) const;
    double presentedOpacity(double now = AnimationClock::now()) const;
    QPointF presentedTranslation(double now = AnimationClock::now()) const;
    QPointF presentedScale(double now = AnimationClock::now()) const;
    QPointF presentedPosition(double now = AnimationClock::now()) const;
    QColor presentedBackground(double now = AnimationClock::now()) const;

    // Drops finished animations that are removed on completion; returns whether any animation remains.
    bool pruneFinished(double now = AnimationClock::now());

private:
    struct Running {
        QList<KeyframeAnimation> parts;
        double begin = 0;
        double duration = 0;
        bool repeatForever = false;
        bool removedOnCompletion = true;
    };
    QHash<QString, Running> m_animations;
    QStringList m_order;
};
