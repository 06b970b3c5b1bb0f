#include "UI/PanelStyle.h"

#include "UI/CodeTextView.h"
#include "UI/PanelButton.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <mutex>

namespace {

QColor rgb(int r, int g, int b)
{
    return QColor::fromRgb(r, g, b);
}

// The Inter faces come from the fonts-inter package. When fontconfig does not list them (a minimal
// environment), the files are registered with the application directly.
void ensureInterFaces()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QFontDatabase::families().contains(QStringLiteral("Inter")))
            return;
        const QDir folder(QStringLiteral("/usr/share/fonts/opentype/inter"));
        for (const char *file : {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf"})
            QFontDatabase::addApplicationFont(folder.filePath(QString::fromLatin1(file)));
    });
}

// Whether the Inter family can be drawn, read once: listing the families at each font made (every label of a
// hundred cards or tiles) cost tens of milliseconds on the main thread.
bool interAvailable()
{
    static const bool available = [] {
        ensureInterFaces();
        return QFontDatabase::families().contains(QStringLiteral("Inter"));
    }();
    return available;
}

class StatusDot : public QWidget {
public:
    StatusDot(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(6, 6);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(0, 0, 6, 6), 3, 3);
    }

private:
    QColor m_color;
};

class BarBlur : public QWidget {
public:
    explicit BarBlur(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgb(30, 31, 35, 245));
    }
};

} // namespace

#define TOBREL_COLOR(name, value)                                                                                     \
    const QColor &PanelStyle::name()                                                                                  \
    {                                                                                                                 \
        static const QColor color = value;                                                                            \
        return color;                                                                                                 \
    }

TOBREL_COLOR(canvas, rgb(9, 9, 11))
TOBREL_COLOR(surface, rgb(17, 17, 20))
TOBREL_COLOR(overlay, rgb(23, 23, 28))
TOBREL_COLOR(surfaceElevated, rgb(32, 31, 37))
TOBREL_COLOR(inspectBackground, rgb(6, 7, 10))
TOBREL_COLOR(inspectChrome, rgb(23, 24, 29))
TOBREL_COLOR(inspectToolbar, rgb(44, 45, 49))
TOBREL_COLOR(inspectCanvas, rgb(9, 10, 13))
TOBREL_COLOR(inspectStatus, rgb(26, 27, 32))
TOBREL_COLOR(inspectLine, rgb(52, 53, 58))
TOBREL_COLOR(textPrimary, rgb(243, 238, 232))
TOBREL_COLOR(textSecondary, rgb(170, 164, 160))
TOBREL_COLOR(textTertiary, rgb(114, 109, 105))
TOBREL_COLOR(warmCue, rgb(232, 168, 124))
TOBREL_COLOR(accentInk, rgb(33, 19, 13))
TOBREL_COLOR(accentHover, rgb(240, 181, 142))
TOBREL_COLOR(success, rgb(143, 208, 175))
TOBREL_COLOR(failure, rgb(241, 139, 134))
TOBREL_COLOR(accent, warmCue())
TOBREL_COLOR(imageCanvas, canvas())
TOBREL_COLOR(accentSubtleFill, withAlpha(warmCue(), 0.12))
TOBREL_COLOR(hairline, withAlpha(textPrimary(), 0.10))
TOBREL_COLOR(rowHover, withAlpha(textPrimary(), 0.06))
TOBREL_COLOR(controlFill, withAlpha(textPrimary(), 0.09))
TOBREL_COLOR(controlFillHi, withAlpha(textPrimary(), 0.16))
TOBREL_COLOR(glassCard, withAlpha(overlay(), 0.76))

#undef TOBREL_COLOR

QColor PanelStyle::withAlpha(const QColor &color, qreal alpha)
{
    QColor result = color;
    result.setAlphaF(float(alpha));
    return result;
}

qreal PanelStyle::pointSize(qreal points)
{
    qreal dpi = 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    return points * 72.0 / (dpi > 0 ? dpi : 96);
}

QString PanelStyle::inspectFaceName(QFont::Weight weight)
{
    if (weight >= QFont::DemiBold)
        return QStringLiteral("Inter-SemiBold");
    if (weight >= QFont::Medium)
        return QStringLiteral("Inter-Medium");
    return QStringLiteral("Inter-Regular");
}

QFont PanelStyle::fontForFace(const QString &face, qreal size, QFont::Weight weight)
{
    static const QHash<QString, std::pair<QString, QFont::Weight>> faces = {
        {QStringLiteral("Inter-Regular"), {QStringLiteral("Inter"), QFont::Normal}},
        {QStringLiteral("Inter-Medium"), {QStringLiteral("Inter"), QFont::Medium}},
        {QStringLiteral("Inter-SemiBold"), {QStringLiteral("Inter"), QFont::DemiBold}},
    };
    const auto it = faces.constFind(face);
    if (it == faces.constEnd() || !interAvailable())
        return systemFont(size, weight);
    QFont font(it->first);
    font.setWeight(it->second);
    font.setPointSizeF(pointSize(size));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont PanelStyle::inspectFont(qreal size, QFont::Weight weight)
{
    return fontForFace(inspectFaceName(weight), size, weight);
}

QFont PanelStyle::systemFont(qreal size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
    font.setPointSizeF(pointSize(size));
    return font;
}

QFont PanelStyle::monospacedFont(qreal size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(QFont::Normal);
    font.setPointSizeF(pointSize(size));
    font.setStyleHint(QFont::Monospace);
    return font;
}

QColor PanelStyle::resolvedCG(const QColor &color)
{
    return color;
}

PanelButton *PanelStyle::makePrimaryButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    auto *button = new PanelButton(title, std::move(action), parent);
    button->normalBackground = accent();
    button->hoverBackground = accentHover();
    button->titleColor = accentInk();
    button->titleFont = systemFont(13, QFont::DemiBold);
    button->refresh();
    button->setAccessibleName(title);
    return button;
}

PanelButton *PanelStyle::makeQuietButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    auto *button = new PanelButton(title, std::move(action), parent);
    button->normalBackground = controlFill();
    button->hoverBackground = controlFillHi();
    button->titleColor = textPrimary();
    button->titleFont = systemFont(12, QFont::Medium);
    button->refresh();
    button->setAccessibleName(title);
    return button;
}

PanelButton *PanelStyle::makeSegmentButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    auto *button = new PanelButton(title, std::move(action), parent);
    button->normalBackground = Qt::transparent;
    button->hoverBackground = controlFill();
    button->titleColor = textSecondary();
    button->titleFont = systemFont(11, QFont::Normal);
    button->setMinimumHeight(26);
    button->refresh();
    button->setAccessibleName(title);
    return button;
}

QWidget *PanelStyle::makeStatusDot(const QColor &color, QWidget *parent)
{
    return new StatusDot(resolvedCG(color), parent);
}

QWidget *PanelStyle::makeBarBlur(QWidget *parent)
{
    return new BarBlur(parent);
}

CodeTextView *PanelStyle::makeCodeTextView(QWidget *parent)
{
    return new CodeTextView(parent);
}
