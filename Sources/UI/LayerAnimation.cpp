#include "UI/LayerAnimation.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

struct Bezier {
    double x1, y1, x2, y2;
};

Bezier controlPoints(TimingFunction function)
{
    switch (function) {
    case TimingFunction::Linear:
        return {0, 0, 1, 1};
    case TimingFunction::EaseIn:
        return {0.42, 0, 1, 1};
    case TimingFunction::EaseOut:
        return {0, 0, 0.58, 1};
    case TimingFunction::EaseInEaseOut:
        return {0.42, 0, 0.58, 1};
    case TimingFunction::Default:
        return {0.25, 0.1, 0.25, 1};
    }
    return {0, 0, 1, 1};
}

double bezierCoordinate(double a1, double a2, double s)
{
    const double inv = 1 - s;
    return 3 * inv * inv * s * a1 + 3 * inv * s * s * a2 + s * s * s;
}

std::optional<double> g_fixedTime;

} // namespace

double evaluateTiming(TimingFunction function, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    if (function == TimingFunction::Linear || t <= 0 || t >= 1)
        return t;
    const Bezier b = controlPoints(function);
    // Solve x(s) = t by bisection (x is monotonic on [0, 1] for these curves), then read y(s).
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        const double x = bezierCoordinate(b.x1, b.x2, s);
        if (std::abs(x - t) < 1e-7)
            break;
        (x < t ? lo : hi) = s;
    }
    return bezierCoordinate(b.y1, b.y2, s);
}

double AnimationClock::now()
{
    if (g_fixedTime)
        return *g_fixedTime;
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.nsecsElapsed() / 1e9;
}

void AnimationClock::setFixedTimeForTesting(std::optional<double> seconds)
{
    g_fixedTime = seconds;
}

QVariant interpolate(const QVariant &from, const QVariant &to, double progress)
{
    if (from.typeId() == QMetaType::QPointF) {
        const QPointF a = from.toPointF(), b = to.toPointF();
        return a + (b - a) * progress;
    }
    if (from.typeId() == QMetaType::QColor) {
        const QColor a = from.value<QColor>(), b = to.value<QColor>();
        auto mix = [progress](float x, float y) { return x + (y - x) * float(progress); };
        return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                                mix(a.alphaF(), b.alphaF()));
    }
    const double a = from.toDouble(), b = to.toDouble();
    return a + (b - a) * progress;
}

KeyframeAnimation KeyframeAnimation::fromTo(const QString &keyPath, const QVariant &from, const QVariant &to,
                                            double duration, TimingFunction timing)
{
    KeyframeAnimation animation;
    animation.keyPath = keyPath;
    animation.values = {from, to};
    animation.keyTimes = {0, 1};
    animation.timingFunctions = {timing};
    animation.duration = duration;
    return animation;
}

KeyframeAnimation KeyframeAnimation::breathing(
    const QString &keyPath, const QVariant &from, const QVariant &to, double halfPeriod)
{
    KeyframeAnimation animation;
    animation.keyPath = keyPath;
    animation.values = {from, to, from};
    animation.timingFunctions = {TimingFunction::EaseInEaseOut};
    animation.duration = 2 * halfPeriod;
    animation.repeatForever = true;
    return animation;
}

QVariant KeyframeAnimation::valueAt(double elapsed) const
{
    if (values.isEmpty())
        return {};
    if (values.size() == 1 || duration <= 0)
        return values.last();
    double u;
    if (repeatForever) {
        u = std::fmod(std::max(elapsed, 0.0), duration) / duration;
    } else {
        if (elapsed >= duration)
            return values.last();
        u = std::max(elapsed, 0.0) / duration;
    }
    const int count = int(values.size());
    auto timeOf = [&](int i) { return keyTimes.size() == count ? keyTimes[i] : double(i) / (count - 1); };
    int segment = count - 2;
    for (int i = 0; i < count - 1; ++i) {
        if (u < timeOf(i + 1)) {
            segment = i;
            break;
        }
    }
    const double start = timeOf(segment), end = timeOf(segment + 1);
    const double local = end > start ? std::clamp((u - start) / (end - start), 0.0, 1.0) : 1.0;
    TimingFunction timing = TimingFunction::Linear;
    if (timingFunctions.size() == 1)
        timing = timingFunctions.first();
    else if (segment < timingFunctions.size())
        timing = timingFunctions[segment];
    return interpolate(values[segment], values[segment + 1], evaluateTiming(timing, local));
}

void AnimatedLayer::addAnimation(const QString &key, const KeyframeAnimation &animation)
{
    removeAnimation(key);
    m_animations.insert(key, Running{{animation}, AnimationClock::now(), animation.duration,
                                     animation.repeatForever, animation.removedOnCompletion});
    m_order.append(key);
}

void AnimatedLayer::addAnimationGroup(const QString &key, const QList<KeyframeAnimation> &animations,
                                      double duration, bool repeatForever)
{
    removeAnimation(key);
    m_animations.insert(key, Running{animations, AnimationClock::now(), duration, repeatForever, true});
    m_order.append(key);
}

void AnimatedLayer::removeAnimation(const QString &key)
{
    if (m_animations.remove(key))
        m_order.removeAll(key);
}

void AnimatedLayer::removeAllAnimations()
{
    m_animations.clear();
    m_order.clear();
}

QStringList AnimatedLayer::animationKeys() const
{
    return m_order;
}

std::optional<KeyframeAnimation> AnimatedLayer::animation(const QString &key) const
{
    const auto it = m_animations.constFind(key);
    if (it == m_animations.constEnd() || it->parts.isEmpty())
        return std::nullopt;
    return it->parts.first();
}

QVariant AnimatedLayer::modelValue(const QString &keyPath) const
{
    if (keyPath == QLatin1String("opacity"))
        return opacity;
    if (keyPath == QLatin1String("transform.translation.x"))
        return translation.x();
    if (keyPath == QLatin1String("transform.translation.y"))
        return translation.y();
    if (keyPath == QLatin1String("transform.scale") || keyPath == QLatin1String("transform.scale.x"))
        return scale.x();
    if (keyPath == QLatin1String("transform.scale.y"))
        return scale.y();
    if (keyPath == QLatin1String("position"))
        return position;
    if (keyPath == QLatin1String("backgroundColor"))
        return backgroundColor;
    return {};
}

void AnimatedLayer::setModelValue(const QString &keyPath, const QVariant &value)
{
    if (keyPath == QLatin1String("opacity"))
        opacity = value.toDouble();
    else if (keyPath == QLatin1String("transform.translation.x"))
        translation.setX(value.toDouble());
    else if (keyPath == QLatin1String("transform.translation.y"))
        translation.setY(value.toDouble());
    else if (keyPath == QLatin1String("transform.scale"))
        scale = QPointF(value.toDouble(), value.toDouble());
    else if (keyPath == QLatin1String("transform.scale.x"))
        scale.setX(value.toDouble());
    else if (keyPath == QLatin1String("transform.scale.y"))
        scale.setY(value.toDouble());
    else if (keyPath == QLatin1String("position"))
        position = value.toPointF();
    else if (keyPath == QLatin1String("backgroundColor"))
        backgroundColor = value.value<QColor>();
}

QVariant AnimatedLayer::presentedValue(const QString &keyPath, double now) const
{
    QVariant value = modelValue(keyPath);
    const bool isScaleAxis =
        keyPath == QLatin1String("transform.scale.x") || keyPath == QLatin1String("transform.scale.y");
    // Later animations win, as layered animations do; a finished one that is removed shows nothing.
    for (const QString &key : m_order) {
        const Running &running = m_animations[key];
        const double elapsed = now - running.begin;
        if (!running.repeatForever && running.removedOnCompletion && elapsed >= running.duration)
            continue;
        for (const KeyframeAnimation &part : running.parts) {
            if (part.keyPath == keyPath || (isScaleAxis && part.keyPath == QLatin1String("transform.scale")))
                value = part.valueAt(elapsed);
        }
    }
    return value;
}

double AnimatedLayer::presentedOpacity(double now) const
{
    return presentedValue(QStringLiteral("opacity"), now).toDouble();
}

QPointF AnimatedLayer::presentedTranslation(double now) const
{
    return {presentedValue(QStringLiteral("transform.translation.x"), now).toDouble(),
            presentedValue(QStringLiteral("transform.translation.y"), now).toDouble()};
}

QPointF AnimatedLayer::presentedScale(double now) const
{
    return {presentedValue(QStringLiteral("transform.scale.x"), now).toDouble(),
            presentedValue(QStringLiteral("transform.scale.y"), now).toDouble()};
}

QPointF AnimatedLayer::presentedPosition(double now) const
{
    return presentedValue(QStringLiteral("position"), now).toPointF();
}

QColor AnimatedLayer::presentedBackground(double now) const
{
    return presentedValue(QStringLiteral("backgroundColor"), now).value<QColor>();
}

bool AnimatedLayer::pruneFinished(double now)
{
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        if (!it->repeatForever && it->removedOnCompletion && now - it->begin >= it->duration) {
            m_order.removeAll(it.key());
            it = m_animations.erase(it);
        } else {
            ++it;
        }
    }
    return !m_animations.isEmpty();
}
