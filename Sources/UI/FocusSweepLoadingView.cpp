#include "UI/FocusSweepLoadingView.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Platform/Theme.h"
#include "UI/AnimationTicker.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"

#include <QFile>
#include <QMovie>
#include <QPainter>

namespace {

constexpr double loopSeconds = 2.04;
// The artwork occupies the top 112 points of the indicator; the caption the bottom 24.
const QRectF artworkFrame(0, 0, 160, 112);
const QRectF captionFrame(0, 149, 160, 24);
const QColor sweepColor = QColor::fromRgb(232, 168, 125);

const char *cornerImage(int index)
{
    static const char *names[] = {"FocusSweepCornerTL", "FocusSweepCornerTR", "FocusSweepCornerBL",
                                  "FocusSweepCornerBR"};
    return names[index];
}

} // namespace

FocusSweepLoadingView::FocusSweepLoadingView(QWidget *parent)
    : QWidget(parent)
    , m_caption(LanguageService::tr("Preparing preview"))
{
    resize(designSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(m_caption);
    for (int i = 0; i < int(m_layers.size()); ++i)
        m_layers[size_t(i)].position = frame(Part(i)).center();
    m_ticker = new AnimationTicker(this, [this] { return AnimatedLayer::anyHasAnimations(m_layers); });
    resetAppearance();
    hide();
}

QRectF FocusSweepLoadingView::frame(Part part) const
{
    const QPointF art = artworkFrame.topLeft();
    switch (part) {
    case Part::Beam:
        return QRectF(12, 20, 136, 16).translated(art);
    case Part::ScanLine:
        return QRectF(12, 20, 136, 2).translated(art);
    case Part::Glyph:
        return QRectF(48, 35, 64, 42).translated(art);
    case Part::CornerTopLeft:
        return QRectF(0, 0, 18, 18).translated(art);
    case Part::CornerTopRight:
        return QRectF(142, 0, 18, 18).translated(art);
    case Part::CornerBottomLeft:
        return QRectF(0, 94, 18, 18).translated(art);
    case Part::CornerBottomRight:
        return QRectF(142, 94, 18, 18).translated(art);
    case Part::Caption:
        return captionFrame;
    }
    return {};
}

void FocusSweepLoadingView::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    setVisible(loading);
    if (loading)
        startAnimating();
    else
        stopAnimating();
}

void FocusSweepLoadingView::setShowsCaption(bool shows)
{
    m_showsCaption = shows;
    update();
}

void FocusSweepLoadingView::setFrameInterval(int ms)
{
    m_ticker->setInterval(ms);
}

void FocusSweepLoadingView::resetAppearance()
{
    for (Part part : {Part::Beam, Part::ScanLine})
        m_layers[size_t(part)].opacity = 0;
    AnimatedLayer &glyph = m_layers[size_t(Part::Glyph)];
    glyph.opacity = 0.28;
    glyph.scale = QPointF(0.94, 0.94);
    for (Part part : {Part::CornerTopLeft, Part::CornerTopRight, Part::CornerBottomLeft, Part::CornerBottomRight})
        m_layers[size_t(part)].opacity = 0.55;
    m_layers[size_t(Part::Caption)].opacity = 0.55;
    update();
}

void FocusSweepLoadingView::stopAnimating()
{
    for (AnimatedLayer &layer : m_layers)
        layer.removeAllAnimations();
    resetAppearance();
}

KeyframeAnimation FocusSweepLoadingView::keyframes(const QString &keyPath, const QList<double> &times,
                                                   const QVariantList &values)
{
    KeyframeAnimation animation;
    animation.keyPath = keyPath;
    animation.values = values;
    for (double time : times)
        animation.keyTimes.append(time / loopSeconds);
    for (int i = 0; i + 1 < values.size(); ++i)
        animation.timingFunctions.append(TimingFunction::EaseInEaseOut);
    animation.duration = loopSeconds;
    animation.repeatForever = true;
    animation.removedOnCompletion = false;
    return animation;
}

void FocusSweepLoadingView::animate(Part part, const QString &keyPath, const QList<double> &times,
                                    const QVariantList &values)
{
    m_layers[size_t(part)].addAnimation(QStringLiteral("focusSweep.") + keyPath, keyframes(keyPath, times, values));
}

void FocusSweepLoadingView::startAnimating()
{
    stopAnimating();
    if (Theme::reduceMotion()) {
        AnimatedLayer &glyph = m_layers[size_t(Part::Glyph)];
        glyph.opacity = 0.92;
        glyph.scale = QPointF(1, 1);
        for (Part part :
             {Part::CornerTopLeft, Part::CornerTopRight, Part::CornerBottomLeft, Part::CornerBottomRight})
            m_layers[size_t(part)].opacity = 0.9;
        m_layers[size_t(Part::Caption)].opacity = 0.88;
        update();
        return;
    }
    const QString opacity = QStringLiteral("opacity");
    const QString translationY = QStringLiteral("transform.translation.y");
    // The band and the line travel down (positive y here) by 72 points, then 8 more while fading out, and jump
    // back in the loop's last millisecond, while invisible.
    for (Part part : {Part::Beam, Part::ScanLine}) {
        const double peak = part == Part::Beam ? 0.09 : 0.82;
        animate(part, opacity, {0, 0.18, 1.58, 1.84, 2.04}, {0.0, peak, peak, 0.0, 0.0});
        animate(part, translationY, {0, 0.18, 1.58, 1.84, 2.039, 2.04}, {0.0, 0.0, 72.0, 80.0, 80.0, 0.0});
    }
    animate(Part::Glyph, opacity, {0, 0.55, 1.2, 1.72, 2.04}, {0.28, 0.4, 0.92, 0.55, 0.28});
    animate(Part::Glyph, QStringLiteral("transform.scale"), {0, 1.2, 2.04}, {0.94, 1.02, 0.94});
    animate(Part::Caption, opacity, {0, 1.02, 2.04}, {0.55, 0.88, 0.55});
    const QList<std::pair<Part, QPointF>> corners = {{Part::CornerTopLeft, {4, 4}},
                                                     {Part::CornerTopRight, {-4, 4}},
                                                     {Part::CornerBottomLeft, {4, -4}},
                                                     {Part::CornerBottomRight, {-4, -4}}};
    for (const auto &[part, d] : corners) {
        const QPointF p = m_layers[size_t(part)].position;
        animate(part, QStringLiteral("position"), {0, 0.35, 0.52, 1.45, 2.04},
                {p, p + 1.1 * d, p + d, p + d, p});
        animate(part, opacity, {0, 0.52, 1.45, 2.04}, {0.55, 0.9, 0.9, 0.55});
    }
    m_ticker->start();
}

const QImage &FocusSweepLoadingView::artwork(const QString &name, const QSizeF &size, qreal devicePixelRatio)
{
    // The artwork is drawn once per size for every indicator (each loading tile and pane makes one anew); each frame
    // of the loop only scales and fades the picture. Main thread.
    static QHash<QString, QImage> drawn;
    const QString key = QStringLiteral("%1@%2x%3x%4").arg(name).arg(size.width()).arg(size.height()).arg(devicePixelRatio);
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.scale(devicePixelRatio, devicePixelRatio);
            ImageResources::draw(painter, name, QRectF(QPointF(0, 0), size));
        }
        it = drawn.insert(key, image);
    }
    return it.value();
}

void FocusSweepLoadingView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double now = AnimationClock::now();

    auto drawLayer = [&](Part part, const std::function<void(const QRectF &)> &content) {
        const AnimatedLayer &layer = m_layers[size_t(part)];
        const double opacity = layer.presentedOpacity(now);
        if (opacity <= 0.001 || layer.hidden)
            return;
        const QRectF box = frame(part);
        const QPointF centre = layer.presentedPosition(now) + layer.presentedTranslation(now);
        const QPointF scale = layer.presentedScale(now);
        p.save();
        p.setOpacity(opacity);
        p.translate(centre);
        p.scale(scale.x(), scale.y());
        content(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()));
        p.restore();
    };

    // The band and the line stay within the artwork as they travel.
    p.save();
    p.setClipRect(artworkFrame);
    drawLayer(Part::Beam, [&](const QRectF &r) { p.fillRect(r, sweepColor); });
    drawLayer(Part::ScanLine, [&](const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(sweepColor);
        p.drawRoundedRect(r, 1, 1);
    });
    p.restore();
    const qreal ratio = devicePixelRatioF();
    drawLayer(Part::Glyph, [&](const QRectF &r) {
        p.drawImage(r, artwork(QStringLiteral("FocusSweepImage"), r.size(), ratio));
    });
    for (int i = 0; i < 4; ++i) {
        drawLayer(Part(int(Part::CornerTopLeft) + i), [&](const QRectF &r) {
            p.drawImage(r, artwork(QString::fromLatin1(cornerImage(i)), r.size(), ratio));
        });
    }
    if (m_showsCaption) {
        drawLayer(Part::Caption, [&](const QRectF &r) {
            p.setFont(PanelStyle::inspectFont(14, QFont::Normal));
            p.setPen(QColor::fromRgbF(0.72f, 0.69f, 0.67f));
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_caption);
        });
    }
}

LoadFailedAnimationView::LoadFailedAnimationView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(LanguageService::tr("Load failed"));
    loadImage();
}

bool LoadFailedAnimationView::hasImage() const
{
    return m_movie && m_movie->isValid();
}

void LoadFailedAnimationView::loadImage()
{
    const QString file = QStringLiteral(":/Images/LoadFailed.gif");
    if (!QFile::exists(file)) {
        Logger::error(QStringLiteral("LoadFailedAnimationView: LoadFailed.gif is missing from the app bundle"));
        return;
    }
    m_movie = new QMovie(file, QByteArray("gif"), this);
    if (!m_movie->isValid())
        return;
    connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
    m_movie->start();
}

void LoadFailedAnimationView::paintEvent(QPaintEvent *)
{
    if (!hasImage())
        return;
    const QImage frame = m_movie->currentImage();
    if (frame.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = QSizeF(frame.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), frame);
}
