#pragma once

#include <QWidget>

#include <optional>

class FloatingPanel;

// What a toast says about the action it reports; it picks the badge's colour and icon.
enum class ToastKind { Success, Info, Error };

// The text styles of the toast card.
namespace ToastStyle {
QFont titleFont();  // 14 semibold, words wrap
QFont detailFont(); // 12 regular, characters wrap
QFont headingFont();
QFont keysFont();
QFont labelFont();
} // namespace ToastStyle

// Draws the circular kind badge of a card at x 14 and top `y` (32 × 32 circle, 18 × 18 icon).
void drawToastBadge(QPainter &painter, ToastKind kind, qreal y);
// Draws the named artwork tinted with `color` into `rect`; nothing when there is no artwork of that name.
void drawToastIcon(QPainter &painter, const QString &name, const QColor &color, const QRectF &rect);

// The badge, title and detail of a toast or of the error tooltip. Never takes a click.
class ToastCardView : public QWidget {
    Q_OBJECT
public:
    explicit ToastCardView(QWidget *parent = nullptr);

    ToastKind kind = ToastKind::Info;
    QString title;
    std::optional<QString> detail;

    // The card's measurements in a card of `size`.
    struct Layout {
        qreal titleHeight = 0;
        qreal detailHeight = 0;
        qreal badgeY = 0;
        QRectF titleRect;
        QRectF detailRect;
    };
    Layout layoutFor(const QSizeF &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The image inspector's keyboard-shortcut card (440 × 402). Never takes a click.
class ToastShortcutsView : public QWidget {
    Q_OBJECT
public:
    explicit ToastShortcutsView(QWidget *parent = nullptr);

    struct Row {
        const char *keys;
        const char *label;
    };
    static const QList<Row> &rows();
    static constexpr QSize designSize{440, 402};
    // The keys of a row as shown, and its key cap: at least 28 wide.
    static QString keysText(int row);
    static QRectF keyCapRect(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The dark rounded backdrop (radius 16, white hairline) holding either the card or the shortcut card.
class ToastPanelContent : public QWidget {
    Q_OBJECT
public:
    explicit ToastPanelContent(QWidget *parent = nullptr);
    // The content of a toast panel (a toast, the error tooltip): it fills `panel`, whose corners it rounds like the
    // backdrop and whose size starts at the smallest card's, 200 × 48.
    static ToastPanelContent *filling(FloatingPanel *panel);

    ToastCardView *card() const { return m_card; }
    ToastShortcutsView *shortcuts() const { return m_shortcuts; }
    // Shows the card and hides the shortcut card, or the reverse.
    void showCard();
    void showShortcuts();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ToastCardView *m_card = nullptr;
    ToastShortcutsView *m_shortcuts = nullptr;
};
