#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class DesignCanvas;
class PanelButton;
class QPlainTextEdit;

// The small views the widget input panels and the mask painter are built from. Each draws itself in the scale of
// the design canvas that holds it (DesignCanvas::scaleOf), so radii and borders shrink and grow with the panel.

// One line of text that never takes a click, cut with "…" where it does not fit (at the end or in the middle).
class WidgetPanelLabel : public QWidget {
    Q_OBJECT
public:
    WidgetPanelLabel(const QString &text, const QColor &color, QWidget *parent);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void setAlignment(Qt::Alignment alignment);
    void setElideMode(Qt::TextElideMode mode);
    void setBackground(const QColor &fill, qreal cornerRadius);
    // The text as drawn in the current width (cut when it does not fit).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    QColor m_fill;
    qreal m_cornerRadius = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::TextElideMode m_elide = Qt::ElideRight;
};

// A rounded box: fill, corner radius and a 1-point border, in design points.
class WidgetPanelBox : public QWidget {
    Q_OBJECT
public:
    WidgetPanelBox(const QColor &fill, qreal cornerRadius, const QColor &border, QWidget *parent);
    void setFill(const QColor &fill);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    qreal m_cornerRadius = 0;
};

// An image shown whole, scaled up or down to fit and centred, over a rounded box.
class WidgetImagePreview : public WidgetPanelBox {
    Q_OBJECT
public:
    WidgetImagePreview(const QColor &fill, qreal cornerRadius, QWidget *parent);
    // The image as decoded; the view keeps it and draws a reduced copy.
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QImage m_shown;
};

// The three plain window dots of the input panels and the painter (close, minimize, zoom): 12-point discs in
// 24-point buttons, without glyphs or hover state.
class WidgetWindowDots : public QWidget {
    Q_OBJECT
public:
    WidgetWindowDots(std::function<void()> close, std::function<void()> minimize, std::function<void()> zoom,
                     QWidget *parent);
    static QList<QColor> colors();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_actions[3];
};

// The prompt box: a rounded field holding a frameless transparent text editor and its placeholder. Without a
// prompt the field is dimmed and shows why.
class WidgetPromptField : public WidgetPanelBox {
    Q_OBJECT
public:
    // `inset` is the editor's distance from the field's edges; `placeholder` the placeholder's design rectangle
    // (y-down) inside the field.
    WidgetPromptField(DesignCanvas *canvas, bool acceptsPrompt, const QSizeF &inset, const QRectF &placeholder,
                      QWidget *parent);
    QPlainTextEdit *editor() const { return m_editor; }
    WidgetPanelLabel *placeholder() const { return m_placeholder; }
    QString text() const;
    bool acceptsPrompt() const { return m_acceptsPrompt; }
    // What a run sends: the text trimmed of white space and line breaks (possibly empty) when prompts are
    // accepted, else nothing.
    std::optional<QString> promptValue() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPlainTextEdit *m_editor = nullptr;
    WidgetPanelLabel *m_placeholder = nullptr;
    bool m_acceptsPrompt = false;
    QSizeF m_inset;
};

namespace WidgetPanelLook {
// A PanelButton in the tool look: toolbar fill, line hover and border, primary 12-point medium title.
PanelButton *toolButton(const QString &title, std::function<void()> action, QWidget *parent);
// The run look: accent fill, accent hover, ink title in 12-point semibold, no border.
PanelButton *runButton(const QString &title, std::function<void()> action, QWidget *parent);
void applyRunLook(PanelButton *button, bool semibold = true);
// Zoom of the panels: fills the visible frame of the window's screen (else the primary screen), saving the frame
// in `restoredFrame`; a second zoom puts the saved frame back.
void toggleZoom(QWidget *window, std::optional<QRect> &restoredFrame);
} // namespace WidgetPanelLook
