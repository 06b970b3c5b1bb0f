#pragma once

#include "Platform/Dispatch.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class ChildWindowFollower;
class MediaInfo;
class PanelCenteredTextView;
class WidgetPanelLabel;
class QTextEdit;
class RoundedWindowShape;
class TrafficLightButton;
class WidgetTextCopyButton;
class WidgetTextInputPreviewView;
class WidgetTextResultRootView;
class WidgetTextResultTitlebar;
struct WidgetTaskRecord;

// The small dark panel that shows a widget run's text result beside the image inspector: which widget made it
// from which input image, the text itself (selectable, scrolling) with its character count, and Copy. One panel
// per run and result file; the inspector owns them, shows each as its child window and stacks them with
// position(). Dismissing it (close, the close light, dismiss()) calls onDismiss once.
class WidgetTextResultWindow : public QWidget {
    Q_OBJECT
public:
    WidgetTextResultWindow();
    ~WidgetTextResultWindow() override;

    std::function<void()> onDismiss;
    std::function<void()> onBecomeKey;

    void showLoading(const WidgetTaskRecord &task, const MediaInfo &source, const std::optional<QImage> &sourceImage);
    void showResult(const QString &text);
    void showError(const QString &message);
    void setSourceImage(const std::optional<QImage> &image);
    // Places the panel at `stackIndex` of `stackCount` panels beside `anchor` (the inspector).
    void position(QWidget *anchor, int stackIndex, int stackCount);
    void dismiss();
    // Shows the panel as a child window of `anchor`, above it, and makes it key.
    void attachTo(QWidget *anchor);

    // The frame of panel `stackIndex` of `stackCount` beside `anchor`, inside `visibleFrame`; y grows downwards.
    static QRectF stackedFrame(const QRectF &anchor, const QRectF &visibleFrame, int stackIndex, int stackCount);
    // "1920 × 1080  ·  PNG", or the format alone when the size is unknown.
    static QString metadataText(const MediaInfo &info);
    // Characters as a reader counts them (grapheme clusters), not UTF-16 units.
    static qsizetype characterCount(const QString &text);

    const QString &resultText() const { return m_resultText; }
    QString shownText() const;
    QColor shownTextColor() const;
    QString countText() const;
    QString widgetNameText() const;
    QString fileNameText() const;
    QString metadataLabelText() const;
    WidgetTextCopyButton *copyButton() const { return m_copyButton; }
    WidgetTextInputPreviewView *inputPreview() const { return m_inputPreview; }
    QTextEdit *resultTextView() const { return m_resultTextView; }
    void copyResult();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void layoutContent(const QRect &bounds);
    void setResultText(const QString &text, const QColor &color, std::optional<qsizetype> count);
    void layoutResultText();
    void zoom();

    RoundedWindowShape *m_shape = nullptr;
    ChildWindowFollower *m_follower = nullptr;
    WidgetTextResultRootView *m_rootView = nullptr;
    WidgetTextResultTitlebar *m_titlebar = nullptr;
    TrafficLightButton *m_lights[3] = {};
    PanelCenteredTextView *m_titleLabel = nullptr;
    QWidget *m_titlebarDivider = nullptr;
    WidgetTextCopyButton *m_copyButton = nullptr;
    WidgetPanelLabel *m_widgetNameLabel = nullptr;
    QWidget *m_statusDot = nullptr;
    WidgetPanelLabel *m_statusLabel = nullptr;
    WidgetTextInputPreviewView *m_inputPreview = nullptr;
    WidgetPanelLabel *m_inputLabel = nullptr;
    WidgetPanelLabel *m_filenameLabel = nullptr;
    WidgetPanelLabel *m_metadataLabel = nullptr;
    QWidget *m_contentDivider = nullptr;
    QTextEdit *m_resultTextView = nullptr;
    QWidget *m_footerDivider = nullptr;
    WidgetPanelLabel *m_typeLabel = nullptr;
    WidgetPanelLabel *m_characterCountLabel = nullptr;
    QString m_resultText;
    QColor m_shownColor;
    Dispatch::DelayedCall m_copyRevert;
    std::optional<QRect> m_restoredFrame;
};
