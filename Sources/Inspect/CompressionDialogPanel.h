#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class PanelButton;
class QLabel;

// The quality slider of the compression dialog: 0.1 to 1.0, a click jumps to the point, dragging follows.
class CompressionSlider : public QWidget {
    Q_OBJECT
public:
    explicit CompressionSlider(QWidget *parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    std::function<void(double)> valueChanged;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void track(double x);
    double m_value = 0.7;
};

// The dialog's check box: an accent box with a check mark when on.
class CompressionCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    explicit CompressionCheckbox(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Covers the inspector's content while the dialog is open and swallows its clicks.
class CompressionDimmerView : public QWidget {
    Q_OBJECT
public:
    explicit CompressionDimmerView(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Asks how strongly to compress an image: quality (default 70 %), whether to keep the pixel size, and the size
// the copy is expected to have. A frameless tool window centred over the inspector, taking focus; Escape cancels
// while the dialog or its inspector is active. It only reports the choice; its owner closes it in both callbacks.
class CompressionDialogPanel : public QWidget {
    Q_OBJECT
public:
    // A top-level window still: the parent only ends its life with the inspector's.
    explicit CompressionDialogPanel(qint64 sourceByteCount, QWidget *parent = nullptr);
    ~CompressionDialogPanel() override;

    // (quality, target byte count, keep the pixel size)
    std::function<void(double, qint64, bool)> onConfirm;
    std::function<void()> onCancel;

    void present(QWidget *over);
    void closePanel();

    void updateValues(double quality);
    qint64 targetByteCount() const { return m_targetByteCount; }
    CompressionSlider *slider() const { return m_slider; }
    CompressionCheckbox *keepDimensionsCheckbox() const { return m_keepDimensions; }
    PanelButton *compressButton() const { return m_compressButton; }
    PanelButton *cancelButton() const { return m_cancelButton; }
    QString qualityText() const;
    QString resultText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void compressTapped();
    void cancelTapped();

    qint64 m_sourceByteCount = 1;
    qint64 m_targetByteCount = 1024;
    QPointer<QWidget> m_parentWindow;
    bool m_monitoring = false;
    QLabel *m_qualityValueLabel = nullptr;
    QLabel *m_resultValueLabel = nullptr;
    CompressionSlider *m_slider = nullptr;
    CompressionCheckbox *m_keepDimensions = nullptr;
    PanelButton *m_cancelButton = nullptr;
    PanelButton *m_compressButton = nullptr;
};
