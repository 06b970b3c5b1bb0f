#pragma once

#include "UI/LayerAnimation.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <array>

class AnimationTicker;

// The standard loading indicator: a picture glyph inside four corner marks, with a faint band and a bright
// scan line sweeping down over it and the caption "Preparing preview" below, looping every 2.04 s (a still
// look when the desktop asks for less motion). Laid out for a 160 × 173 frame that its owner centres; driven
// only through setLoading(). Clicks pass through it.
class FocusSweepLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit FocusSweepLoadingView(QWidget *parent = nullptr);

    static constexpr QSize designSize{160, 173};

    void setLoading(bool loading);
    // The time between frames of the sweep (16 ms unless set). A window that holds a web view is composed whole,
    // through the graphics stack, on every repaint of any part of it: its indicator asks for fewer frames, or its
    // repaints take the main thread from the page that loads under it.
    void setFrameInterval(int ms);
    bool isLoading() const { return m_isLoading; }

    bool showsCaption() const { return m_showsCaption; }
    void setShowsCaption(bool shows);

    enum class Part { Beam, ScanLine, Glyph, CornerTopLeft, CornerTopRight, CornerBottomLeft, CornerBottomRight,
                      Caption };
    const AnimatedLayer &layer(Part part) const { return m_layers[size_t(part)]; }
    // Frames in the indicator's coordinates (y down).
    QRectF frame(Part part) const;

    // The looping keyframe animation of one key path: `times` in seconds of the 2.04 s loop.
    static KeyframeAnimation keyframes(const QString &keyPath, const QList<double> &times, const QVariantList &values);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startAnimating();
    void stopAnimating();
    void resetAppearance();
    void animate(Part part, const QString &keyPath, const QList<double> &times, const QVariantList &values);
    static const QImage &artwork(const QString &name, const QSizeF &size, qreal devicePixelRatio);

    std::array<AnimatedLayer, 8> m_layers;
    bool m_isLoading = false;
    bool m_showsCaption = true;
    QString m_caption;
    AnimationTicker *m_ticker = nullptr;
};

// The standard load-failure mark: the animated picture "LoadFailed.gif", fitted into the view and centred.
// Its owner places, shows and hides it.
class LoadFailedAnimationView : public QWidget {
    Q_OBJECT
public:
    explicit LoadFailedAnimationView(QWidget *parent = nullptr);
    bool hasImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadImage();

    class QMovie *m_movie = nullptr;
};
