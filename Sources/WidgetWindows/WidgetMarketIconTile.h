#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class PanelCenteredTextView;

// The rounded square at the head of a market row and of the detail page: the widget's monogram on its tint,
// replaced by the widget's own icon once that has arrived (WidgetMarketIconLoader). It never takes a click.
class WidgetMarketIconTile : public QWidget {
    Q_OBJECT
public:
    explicit WidgetMarketIconTile(QWidget *parent = nullptr);

    // Called once, right after creation.
    void configure(const QString &monogram, const QColor &tint, const std::optional<QString> &iconURL);

    QString monogram() const;
    QColor tint() const { return m_tint; }
    bool showsIcon() const { return !m_icon.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyIcon(const QImage &image);

    PanelCenteredTextView *m_monogramLabel = nullptr;
    QColor m_tint;
    QImage m_icon;
    std::optional<QString> m_pendingURL;
};
