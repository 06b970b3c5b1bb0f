#include "WidgetWindows/WidgetVideoInputPanel.h"

#include "Core/LanguageService.h"
#include "UI/DesignCanvas.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/WidgetFilePicker.h"
#include "WidgetWindows/WidgetPanelParts.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPointer>

WidgetVideoInputPanel::WidgetVideoInputPanel(const QString &widgetName, const QUrl &sourceURL,
                                             const WidgetInputCapabilities &capabilities, QWidget *parent)
    : WidgetPanelWindow(kDesignSize, parent)
    , m_capabilities(capabilities)
    , m_mediaURLs{sourceURL}
{
    buildUI(widgetName);
    fitDesignRoot();
}

WidgetVideoInputPanel::~WidgetVideoInputPanel() = default;

void WidgetVideoInputPanel::buildUI(const QString &widgetName)
{
    DesignCanvas *root = designRoot();
    addTitleBar(widgetName, 552, [this] { cancelTapped(); });

    const bool several = m_capabilities.maxVideos > 1;
    const bool prompt = m_capabilities.acceptsPrompt;
    const QString heading = several ? (prompt ? LanguageService::tr("Videos and prompt") : LanguageService::tr("Videos"))
                                    : (prompt ? LanguageService::tr("Video and prompt") : LanguageService::tr("Video"));
    const QString subtitle = several ? LanguageService::tr("Use up to four videos. The first video is the base.")
                                     : LanguageService::tr("Select the video to process.");
    m_heading = addLabel(root, heading, QRectF(32, 497, 696, 30), 24, QFont::DemiBold, PanelStyle::textPrimary());
    m_heading->setElideMode(Qt::ElideMiddle);
    m_subtitle = addLabel(root, subtitle, QRectF(32, 474, 696, 18), 12, QFont::Normal, PanelStyle::textSecondary());
    m_subtitle->setElideMode(Qt::ElideMiddle);

    m_videoList = new WidgetPanelBox(PanelStyle::inspectCanvas(), 9, PanelStyle::inspectLine(), root);
    placeFromBottom(m_videoList, QRectF(32, 255, 696, 205));
    m_countLabel = addLabel(root, QString(), QRectF(600, 224, 128, 18), 12, QFont::DemiBold, PanelStyle::textSecondary());
    m_countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_addButton = addToolButton(root, LanguageService::tr("Add video"), QRectF(32, 212, 148, 34),
                                [this] { addVideoTapped(); });

    addLabel(root, QStringLiteral("PROMPT"), QRectF(32, 185, 696, 15), 11, QFont::DemiBold,
             prompt ? PanelStyle::textSecondary() : PanelStyle::textTertiary())
        ->setElideMode(Qt::ElideMiddle);
    m_prompt = new WidgetPromptField(root, prompt, QSizeF(14, 10), QRectF(17, 15, 650, 18), root);
    placeFromBottom(m_prompt, QRectF(32, 83, 696, 94));

    addToolButton(root, LanguageService::tr("Cancel"), QRectF(394, 28, 140, 36), [this] { cancelTapped(); });
    PanelButton *run = addToolButton(root, LanguageService::tr("Run Widget"), QRectF(546, 28, 182, 36),
                                     [this] { runTapped(); });
    // The video panel's Run keeps the tool look's medium title.
    WidgetPanelLook::applyRunLook(run, false);
    renderVideos();
}

void WidgetVideoInputPanel::renderVideos()
{
    const QList<QWidget *> old = m_videoList->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : old) {
        child->hide();
        child->deleteLater();
    }
    m_rows.clear();
    m_badges.clear();
    for (qsizetype i = 0; i < m_mediaURLs.size(); ++i) {
        auto *row = new WidgetPanelBox(PanelStyle::inspectToolbar(), 7, QColor(), m_videoList);
        placeFromBottom(row, QRectF(12, 154 - 47 * i, 672, 40));
        WidgetPanelLabel *badge = addLabel(row, i == 0 ? QStringLiteral("BASE") : QString::number(i + 1),
                                           QRectF(12, 12, 46, 15), 11, QFont::DemiBold, PanelStyle::accent());
        badge->setElideMode(Qt::ElideMiddle);
        addLabel(row, QFileInfo(m_mediaURLs[i].path()).fileName(), QRectF(62, 11, 546, 18), 12, QFont::Normal,
                 PanelStyle::textPrimary())
            ->setElideMode(Qt::ElideMiddle);
        if (i > 0)
            addToolButton(row, QStringLiteral("×"), QRectF(625, 4, 36, 32), [this, i] { removeVideoTapped(int(i)); });
        m_rows.append(row);
        m_badges.append(badge);
        row->show();
    }
    m_countLabel->setText(QString::number(m_mediaURLs.size()) + QStringLiteral(" / ") +
                          QString::number(m_capabilities.maxVideos));
    m_addButton->setVisible(m_capabilities.maxVideos > 1);
    m_addButton->setEnabled(m_mediaURLs.size() < m_capabilities.maxVideos);
    m_addButton->refresh();
}

QString WidgetVideoInputPanel::countText() const
{
    return m_countLabel->text();
}

QString WidgetVideoInputPanel::headingText() const
{
    return m_heading->text();
}

QString WidgetVideoInputPanel::subtitleText() const
{
    return m_subtitle->text();
}

void WidgetVideoInputPanel::addVideoTapped()
{
    WidgetFilePicker::present(this, {WidgetFilePicker::Kind::videos, true},
                              [self = QPointer<WidgetVideoInputPanel>(this)](const QList<QUrl> &files) {
                                  if (!self)
                                      return;
                                  for (const QUrl &file : files) {
                                      if (self->m_mediaURLs.size() >= self->m_capabilities.maxVideos)
                                          break;
                                      if (!self->m_mediaURLs.contains(file))
                                          self->m_mediaURLs.append(file);
                                  }
                                  self->renderVideos();
                              });
}

void WidgetVideoInputPanel::removeVideoTapped(int index)
{
    if (index < 1 || index >= m_mediaURLs.size())
        return;
    m_mediaURLs.removeAt(index);
    renderVideos();
}

void WidgetVideoInputPanel::runTapped()
{
    WidgetTaskInput input;
    input.mediaURLs = m_mediaURLs;
    input.prompt = m_prompt->promptValue();
    input.usesMultipleVideos = m_capabilities.maxVideos > 1;
    const auto submit = onSubmit;
    close();
    if (submit)
        submit(input);
}

void WidgetVideoInputPanel::cancelTapped()
{
    close();
}

void WidgetVideoInputPanel::closeEvent(QCloseEvent *event)
{
    finishClose(event, onDismiss, [this] { onSubmit = nullptr; });
}
