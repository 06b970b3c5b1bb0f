#pragma once

#include "WidgetWindows/WidgetPanelWindow.h"

#include <QImage>
#include <QPointer>
#include <QUrl>

#include <functional>

class PanelButton;
class QSlider;
class WidgetMaskCanvas;
class WidgetPanelLabel;

// The one error of the mask export; its text is "Could not export the mask PNG.".
enum class WidgetMaskError { exportFailed };
QString localizedDescription(WidgetMaskError error);

// The mask painter: shows the source image, lets the user paint and erase the area a widget should change and,
// on Use mask, writes that area as a PNG of the source's pixel size (white where painted, transparent elsewhere)
// and hands the file to onUse. Made by the image input panel for its Draw mask button; a hidden painter is not
// shown again.
class WidgetMaskEditorPanel : public WidgetPanelWindow {
    Q_OBJECT
public:
    static constexpr QSizeF kDesignSize{1210, 760};

    explicit WidgetMaskEditorPanel(const QImage &sourceImage, QWidget *parent = nullptr);
    ~WidgetMaskEditorPanel() override;

    std::function<void(const QUrl &maskURL)> onUse;

    WidgetMaskCanvas *canvas() const { return m_canvas; }
    QString sizeText() const;
    QString errorText() const;
    PanelButton *useButton() const { return m_useButton; }
    QSlider *slider() const { return m_slider; }

    void brushTapped();
    void eraseTapped();
    void undoTapped();
    void clearTapped();
    void sizeChanged(int value);
    void useTapped();
    // Detaches from the input panel and hides; onUse is not called.
    void cancelTapped();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUI();
    void showError(const QString &text);

    WidgetMaskCanvas *m_canvas = nullptr;
    WidgetPanelLabel *m_sizeLabel = nullptr;
    WidgetPanelLabel *m_errorLabel = nullptr;
    PanelButton *m_useButton = nullptr;
    QSlider *m_slider = nullptr;
};
