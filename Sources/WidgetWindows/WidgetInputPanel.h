#pragma once

#include "Widgets/WidgetInputCapabilities.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetWindows/WidgetPanelWindow.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class PanelButton;
class WidgetImagePreview;
class WidgetMaskEditorPanel;
class WidgetPanelLabel;
class WidgetPromptField;

// The panel that collects the inputs of one run of an image widget command: the images (the first is the base),
// a prompt and, where the command takes one, a mask chosen from disk or painted. Run hands a WidgetTaskInput to
// onSubmit and closes the panel; the opener starts the run. Opened by the image inspector as its child window
// (present()); closing it by any way calls onDismiss once.
class WidgetInputPanel : public WidgetPanelWindow {
    Q_OBJECT
public:
    enum class Layout { imageText, imageMask, multipleImages };

    // multipleImages when more than one image is allowed, else imageMask when a mask is accepted, else imageText.
    static Layout layoutFor(const WidgetInputCapabilities &capabilities);
    // 854 × 788, 1054 × 788, 1066 × 788.
    static QSizeF designSize(Layout layout);
    // Run is possible with an allowed number of images and, where the panel offers mask controls, a mask.
    static bool canRun(const WidgetInputCapabilities &capabilities, qsizetype imageCount, bool hasMask);
    static WidgetTaskInput makeInput(const WidgetInputCapabilities &capabilities, const QList<QUrl> &mediaURLs,
                                     const QString &promptText, const std::optional<QUrl> &maskURL);

    WidgetInputPanel(const QString &widgetName, const QUrl &sourceURL, const std::optional<QImage> &sourceImage,
                     const WidgetInputCapabilities &capabilities, QWidget *parent = nullptr);
    ~WidgetInputPanel() override;

    std::function<void(const WidgetTaskInput &)> onSubmit;
    std::function<void()> onDismiss;

    Layout layout() const { return m_layout; }
    const WidgetInputCapabilities &capabilities() const { return m_capabilities; }
    const QList<QUrl> &mediaURLs() const { return m_mediaURLs; }
    const std::optional<QUrl> &maskURL() const { return m_maskURL; }
    WidgetMaskEditorPanel *maskEditor() const { return m_maskEditor; }
    PanelButton *runButton() const { return m_runButton; }
    WidgetPromptField *promptField() const { return m_prompt; }
    QString errorText() const;
    QString countText() const;
    QString maskStatusText() const;
    QString headingText() const;
    QString subtitleText() const;
    QString hintText() const;
    // The base image as shown (nothing while it loads); the mask painter paints over it.
    QImage baseImage() const;
    QImage maskPreviewImage() const;
    // The add slot of the multiple-images layout; nullptr when the list is full or in the other layouts.
    PanelButton *addSlot() const { return m_addSlot; }
    QList<PanelButton *> removeButtons() const { return m_removeButtons; }
    QList<WidgetPanelLabel *> badges() const { return m_badges; }

    void cancelTapped();
    void runTapped();
    void changeImageTapped();
    void addImagesTapped();
    void removeImageTapped(int index);
    void uploadMaskTapped();
    void drawMaskTapped();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUI(const QString &widgetName);
    void renderImages();
    void configureMask(QWidget *body);
    void setMask(const std::optional<QUrl> &url);
    void loadMaskPreview(const QUrl &url);
    void addImagePreview(const QUrl &url, const QRectF &rect, QWidget *parent, bool isBase);
    void updateRunState();
    void setError(const QString &text);

    WidgetInputCapabilities m_capabilities;
    Layout m_layout;
    QUrl m_initialURL;
    std::optional<QImage> m_initialImage;
    QList<QUrl> m_mediaURLs;
    std::optional<QUrl> m_maskURL;
    QPointer<WidgetMaskEditorPanel> m_maskEditor;

    QWidget *m_body = nullptr;
    QWidget *m_imageSection = nullptr;
    WidgetPromptField *m_prompt = nullptr;
    WidgetPanelLabel *m_heading = nullptr;
    WidgetPanelLabel *m_subtitle = nullptr;
    WidgetPanelLabel *m_maskStatus = nullptr;
    WidgetImagePreview *m_maskPreview = nullptr;
    WidgetPanelLabel *m_countLabel = nullptr;
    WidgetPanelLabel *m_hintLabel = nullptr;
    WidgetPanelLabel *m_errorLabel = nullptr;
    PanelButton *m_runButton = nullptr;
    PanelButton *m_addSlot = nullptr;
    QPointer<WidgetImagePreview> m_basePreview;
    QList<PanelButton *> m_removeButtons;
    QList<WidgetPanelLabel *> m_badges;
};
