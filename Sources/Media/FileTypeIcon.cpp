#include "Media/FileTypeIcon.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

const QColor kWhite = QColor(255, 255, 255);
const QColor kDarkText = QColor::fromRgbF(0.18f, 0.18f, 0.18f);

QString extensionOf(const MediaInfo &info)
{
    const QString name = info.url().path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

FileTypeIcon::Style makeStyle(
    const QColor &fill, const QString &badge, const QColor &text, double scale, QFont::Weight weight)
{
    return FileTypeIcon::Style {fill, badge, text, scale, weight};
}

// The badge face: Inter, the interface font, where installed; the heavy weight is its extra-bold face.
QFont badgeFont(const FileTypeIcon::Style &style, double pointSize)
{
    QFont font(QStringLiteral("Inter"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setWeight(style.weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

FileTypeIcon::Style FileTypeIcon::style(const MediaInfo &info)
{
    using Kind = MediaInfo::Kind;
    switch (info.kind()) {
    case Kind::image:
        return makeStyle(rgb(0.53, 0.44, 0.68), QStringLiteral("IMG"), kWhite, 0.28, QFont::Bold);
    case Kind::video:
        return makeStyle(rgb(0.78, 0.43, 0.41), QStringLiteral("\u25B6"), kWhite, 0.42, QFont::Bold);
    case Kind::markdown:
        return makeStyle(rgb(0.38, 0.57, 0.65), QStringLiteral("M\u2193"), kWhite, 0.34, QFont::Bold);
    case Kind::text:
        return textStyle(extensionOf(info));
    case Kind::pdf:
        return makeStyle(rgb(0.72, 0.36, 0.32), QStringLiteral("PDF"), kWhite, 0.32, QFont::ExtraBold);
    case Kind::webPage:
        return makeStyle(rgb(0.28, 0.58, 0.69), QStringLiteral("WEB"), kWhite, 0.28, QFont::Bold);
    case Kind::other:
        return otherStyle(extensionOf(info));
    case Kind::folder:
        return makeStyle(rgb(0.40, 0.55, 0.72), QString::fromUcs4(U"\U0001F4C1"), kWhite, 0.38, QFont::Bold);
    }
    return otherStyle(QString());
}

FileTypeIcon::Style FileTypeIcon::textStyle(const QString &extension)
{
    const QString &e = extension;
    if (e == QLatin1String("json"))
        return makeStyle(rgb(0.80, 0.70, 0.32), QStringLiteral("{ }"), kDarkText, 0.36, QFont::ExtraBold);
    if (e == QLatin1String("xml"))
        return makeStyle(rgb(0.76, 0.48, 0.30), QStringLiteral("</>"), kWhite, 0.30, QFont::ExtraBold);
    if (e == QLatin1String("html") || e == QLatin1String("htm"))
        return makeStyle(rgb(0.78, 0.46, 0.32), QStringLiteral("HTML"), kWhite, 0.24, QFont::Bold);
    static const QStringList css = {QStringLiteral("css"), QStringLiteral("scss"), QStringLiteral("sass"),
        QStringLiteral("less"), QStringLiteral("styl")};
    if (css.contains(e))
        return makeStyle(rgb(0.32, 0.50, 0.70), QStringLiteral("CSS"), kWhite, 0.28, QFont::Bold);
    static const QStringList js
        = {QStringLiteral("js"), QStringLiteral("mjs"), QStringLiteral("cjs"), QStringLiteral("jsx")};
    if (js.contains(e))
        return makeStyle(rgb(0.80, 0.70, 0.32), QStringLiteral("JS"), kDarkText, 0.32, QFont::ExtraBold);
    if (e == QLatin1String("ts") || e == QLatin1String("tsx"))
        return makeStyle(rgb(0.30, 0.50, 0.72), QStringLiteral("TS"), kWhite, 0.32, QFont::ExtraBold);
    if (e == QLatin1String("py"))
        return makeStyle(rgb(0.34, 0.55, 0.46), QStringLiteral("PY"), kWhite, 0.32, QFont::ExtraBold);
    if (e == QLatin1String("swift"))
        return makeStyle(rgb(0.78, 0.45, 0.30), QStringLiteral("SW"), kWhite, 0.32, QFont::ExtraBold);
    const QString fallback = QStringLiteral("TXT");
    return makeStyle(rgb(0.42, 0.46, 0.52), badgeText(e, fallback), kWhite, lengthScale(e, fallback), QFont::Bold);
}

FileTypeIcon::Style FileTypeIcon::otherStyle(const QString &extension)
{
    const QString fallback = QStringLiteral("FILE");
    return makeStyle(
        rgb(0.46, 0.48, 0.52), badgeText(extension, fallback), kWhite, lengthScale(extension, fallback), QFont::Bold);
}

QString FileTypeIcon::badgeText(const QString &extension, const QString &fallback)
{
    const QString upper = extension.toUpper();
    if (upper.isEmpty())
        return fallback;
    return upper.size() <= 4 ? upper : upper.left(4);
}

double FileTypeIcon::lengthScale(const QString &extension, const QString &fallback)
{
    // Measured on the whole extension, not on the shortened badge.
    const qsizetype length = extension.isEmpty() ? fallback.size() : extension.size();
    if (length <= 2)
        return 0.34;
    if (length == 3)
        return 0.28;
    return 0.22;
}

double FileTypeIcon::badgeFontSize(const Style &style, double width)
{
    return std::max(style.fontScale * width, 10.0);
}

QImage FileTypeIcon::makeImage(const MediaInfo &info, const QSizeF &size, qreal devicePixelRatio)
{
    const double w = size.width();
    const double h = size.height();
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QImage image(
        qMax(1, int(std::ceil(w * ratio))), qMax(1, int(std::ceil(h * ratio))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // At 72 dpi a point is one logical pixel, so font point sizes match the drawing's units.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::transparent);
    if (w <= 0 || h <= 0)
        return image;

    const Style s = style(info);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The inset comes from the width on both axes, so a wide image keeps narrow vertical margins.
    const double inset = 0.11 * w;
    const QRectF tile(inset, inset, w - 0.22 * w, h - 0.22 * w);
    QPainterPath shape;
    shape.addRoundedRect(tile, 0.18 * w, 0.18 * w);
    painter.fillPath(shape, s.fillColor);

    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(QRectF(tile.left(), tile.top(), tile.width(), 0.18 * tile.height()), QColor(255, 255, 255, 26));
    painter.fillRect(QRectF(tile.left(), tile.bottom() - 0.16 * tile.height(), tile.width(), 0.16 * tile.height()),
        QColor(0, 0, 0, 26));
    painter.restore();

    const QFont font = badgeFont(s, badgeFontSize(s, w));
    const QFontMetricsF metrics(font, &image);
    const double textWidth = metrics.horizontalAdvance(s.badge);
    const double textHeight = metrics.height();
    // Centred on the tile, then one hundredth of the height lower.
    const double left = tile.center().x() - textWidth / 2;
    const double top = tile.center().y() - textHeight / 2 + 0.01 * h;
    painter.setFont(font);
    painter.setPen(s.textColor);
    painter.drawText(QPointF(left, top + metrics.ascent()), s.badge);
    painter.end();
    return image;
}
