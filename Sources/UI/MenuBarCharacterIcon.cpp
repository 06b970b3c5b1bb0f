#include "UI/MenuBarCharacterIcon.h"

#include "Platform/Theme.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

class CharacterIconEngine : public QIconEngine {
public:
    CharacterIconEngine(MenuBarCharacterIcon::State state, const QColor &color, const QColor &outline = {})
        : m_state(state)
        , m_color(color)
        , m_outline(outline)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        const QImage image = render(std::min(rect.width(), rect.height()), ratio);
        // Centred: an embedding tray may hand over a rectangle that is not square.
        const QSizeF shown = QSizeF(image.size()) / ratio;
        painter->drawImage(QRectF(QPointF(rect.x() + (rect.width() - shown.width()) / 2,
                                          rect.y() + (rect.height() - shown.height()) / 2),
                                  shown),
                           image);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return QPixmap::fromImage(render(std::min(size.width(), size.height()), 1));
    }

    QIconEngine *clone() const override { return new CharacterIconEngine(m_state, m_color, m_outline); }
    QString key() const override { return QStringLiteral("TobrelCharacter"); }
    // No theme name: a StatusNotifierItem host would look it up in the icon theme before using our pixels.
    QString iconName() override { return {}; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(18, 18), QSize(22, 22), QSize(36, 36)};
    }

private:
    QImage render(int size, qreal ratio) const
    {
        return m_outline.isValid() ? MenuBarCharacterIcon::renderOutlined(m_state, size, ratio, m_color, m_outline)
                                   : MenuBarCharacterIcon::render(m_state, size, ratio, m_color);
    }

    MenuBarCharacterIcon::State m_state;
    QColor m_color;
    QColor m_outline;
};

void fillCircle(QPainter &p, qreal cx, qreal cy, qreal diameter)
{
    p.drawEllipse(QRectF(cx - diameter / 2, cy - diameter / 2, diameter, diameter));
}

} // namespace

const QList<MenuBarCharacterIcon::State> &MenuBarCharacterIcon::allStates()
{
    static const QList<State> states = {State::Default, State::PeekOff, State::LookLeft, State::LookRight,
                                        State::Blink};
    return states;
}

const QList<MenuBarCharacterIcon::State> &MenuBarCharacterIcon::runningSequence()
{
    static const QList<State> sequence = {State::LookLeft, State::Default, State::LookRight, State::Default,
                                          State::LookLeft, State::Default, State::LookRight, State::Default,
                                          State::LookLeft, State::Default, State::LookRight, State::Default,
                                          State::Blink};
    return sequence;
}

QIcon MenuBarCharacterIcon::image(State state)
{
    static QHash<int, QIcon> cache;
    const auto it = cache.constFind(int(state));
    if (it != cache.constEnd())
        return *it;
    QIcon icon(new CharacterIconEngine(state, Qt::black));
    icon.setIsMask(true);
    cache.insert(int(state), icon);
    return icon;
}

QIcon MenuBarCharacterIcon::trayImage(State state)
{
    static QHash<QPair<int, QRgb>, QIcon> cache;
    const QColor color = trayColor();
    const QPair<int, QRgb> key(int(state), color.rgba());
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QIcon icon(new CharacterIconEngine(state, color, trayOutlineColor()));
    cache.insert(key, icon);
    return icon;
}

QColor MenuBarCharacterIcon::trayColor()
{
    return Theme::panelsAreDark() ? onDarkPanel : onLightPanel;
}

QColor MenuBarCharacterIcon::trayOutlineColor()
{
    return Theme::panelsAreDark() ? onLightPanel : onDarkPanel;
}

void MenuBarCharacterIcon::draw(QPainter &p, State state)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(3.5, 2.5, 11, 11));
    p.drawRoundedRect(QRectF(1.5, 12.25, 15, 2.25), 1.125, 1.125);

    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    if (state == State::Default || state == State::LookLeft || state == State::LookRight) {
        const qreal dx = state == State::LookLeft ? -0.9 : state == State::LookRight ? 0.9 : 0;
        p.drawEllipse(QRectF(5.7 + dx, 6.5, 2.2, 2.2));
        p.drawEllipse(QRectF(10.1 + dx, 6.5, 2.2, 2.2));
    } else if (state == State::Blink) {
        p.drawRoundedRect(QRectF(5.7, 7.3, 2.2, 0.7), 0.35, 0.35);
        p.drawRoundedRect(QRectF(10.1, 7.3, 2.2, 0.7), 0.35, 0.35);
    }
    struct Hand {
        qreal x, y, d;
    };
    const bool overEyes = state == State::PeekOff;
    const Hand hands[2] = {overEyes ? Hand{6.8, 8.0, 4.4} : Hand{5.2, 12.3, 3.2},
                           overEyes ? Hand{11.2, 8.0, 4.4} : Hand{12.8, 12.3, 3.2}};
    // A transparent ring half a point wide keeps each hand apart from the head and the ledge.
    for (const Hand &hand : hands)
        fillCircle(p, hand.x, hand.y, hand.d + 1);
    p.restore();
    for (const Hand &hand : hands)
        fillCircle(p, hand.x, hand.y, hand.d);
    p.restore();
}

QImage MenuBarCharacterIcon::render(State state, qreal size, qreal devicePixelRatio, const QColor &color)
{
    const int pixels = std::max(1, int(std::round(size * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(pixels / 18.0, pixels / 18.0);
    draw(p, state);
    if (color != Qt::black) {
        p.resetTransform();
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    p.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage MenuBarCharacterIcon::renderOutlined(State state, qreal size, qreal devicePixelRatio, const QColor &color,
                                            const QColor &outline)
{
    const QImage mask = render(state, size, devicePixelRatio).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int pixels = mask.width();
    // About one design point, never under a pixel: the ledge leaves 1.5 points to the square's sides.
    const int radius = std::max(1, int(std::round(pixels / 18.0)));
    const auto alphaAt = [&mask, pixels](int x, int y) {
        return x < 0 || y < 0 || x >= pixels || y >= pixels ? 0 : qAlpha(mask.pixel(x, y));
    };
    const QRgb mark = color.rgb();
    const QRgb ring = outline.rgb();
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels; ++y) {
        for (int x = 0; x < pixels; ++x) {
            // The outline covers every pixel within the radius of the mark (a dilation of its coverage).
            int around = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx)
                    if (dx * dx + dy * dy <= radius * radius)
                        around = std::max(around, alphaAt(x + dx, y + dy));
            const double a = alphaAt(x, y) / 255.0;
            const double o = around / 255.0 * (1 - a);
            const auto channel = [a, o](int markValue, int ringValue) {
                return int(std::round(markValue * a + ringValue * o));
            };
            image.setPixel(x, y,
                           qRgba(channel(qRed(mark), qRed(ring)), channel(qGreen(mark), qGreen(ring)),
                                 channel(qBlue(mark), qBlue(ring)), int(std::round((a + o) * 255))));
        }
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
