#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

// The thin scroll thumb beside the market list (the list itself shows no scroll bars). The view is the track;
// it hides itself whenever the content fits and never takes a click.
class WidgetMarketScrollIndicator : public QWidget {
    Q_OBJECT
public:
    explicit WidgetMarketScrollIndicator(QWidget *parent = nullptr);

    void update(qreal contentHeight, qreal viewportHeight, qreal offset);
    QRectF thumb() const { return m_thumb; }

    // Where the thumb lies on a track of `trackSize`: at least 34 high, placed by the scrolled fraction (clamped
    // to 0…1; below one point of scrollable range the offset itself counts). None when the content fits.
    static std::optional<QRectF> thumbFrame(qreal contentHeight, qreal viewportHeight, qreal offset,
                                            const QSizeF &trackSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF m_thumb;
};
