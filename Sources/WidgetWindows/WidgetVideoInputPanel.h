#pragma once

#include "Widgets/WidgetInputCapabilities.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetWindows/WidgetPanelWindow.h"

#include <QList>
#include <QUrl>

#include <functional>

class PanelButton;
class WidgetPanelBox;
class WidgetPanelLabel;
class WidgetPromptField;

// The video sibling of the image input panel: the videos of one run (the shown video first as the base, up to
// four when the command takes several) and a prompt. Run hands a WidgetTaskInput to onSubmit and closes the
// panel; the video compare window that opened it starts the run. It shows no errors: videos beyond the room are
// dropped, a listed video is not added twice, and the base cannot be removed.
class WidgetVideoInputPanel : public WidgetPanelWindow {
    Q_OBJECT
public:
    static constexpr QSizeF kDesignSize{760, 600};

    WidgetVideoInputPanel(const QString &widgetName, const QUrl &sourceURL,
                          const WidgetInputCapabilities &capabilities, QWidget *parent = nullptr);
    ~WidgetVideoInputPanel() override;

    std::function<void(const WidgetTaskInput &)> onSubmit;
    std::function<void()> onDismiss;

    const QList<QUrl> &mediaURLs() const { return m_mediaURLs; }
    QList<WidgetPanelBox *> rows() const { return m_rows; }
    QList<WidgetPanelLabel *> badges() const { return m_badges; }
    QString countText() const;
    QString headingText() const;
    QString subtitleText() const;
    PanelButton *addButton() const { return m_addButton; }
    WidgetPromptField *promptField() const { return m_prompt; }

    void cancelTapped();
    void runTapped();
    void addVideoTapped();
    void removeVideoTapped(int index);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUI(const QString &widgetName);
    void renderVideos();

    WidgetInputCapabilities m_capabilities;
    QList<QUrl> m_mediaURLs;
    WidgetPanelBox *m_videoList = nullptr;
    WidgetPanelLabel *m_countLabel = nullptr;
    WidgetPanelLabel *m_heading = nullptr;
    WidgetPanelLabel *m_subtitle = nullptr;
    PanelButton *m_addButton = nullptr;
    WidgetPromptField *m_prompt = nullptr;
    QList<WidgetPanelBox *> m_rows;
    QList<WidgetPanelLabel *> m_badges;
};
