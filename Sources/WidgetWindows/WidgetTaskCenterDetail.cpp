// The task center's detail pane (what it shows for a run) and its actions.
#include "WidgetWindows/WidgetTaskCenterWindow.h"

#include "Core/LanguageService.h"
#include "Detection/PathDetector.h"
#include "Platform/Dispatch.h"
#include "UI/InspectToastWindow.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/TaskActionButton.h"
#include "WidgetWindows/TaskCenterList.h"
#include "WidgetWindows/TaskGhostButton.h"
#include "WidgetWindows/TaskLineLabel.h"
#include "WidgetWindows/TaskPreviewView.h"
#include "WidgetWindows/TaskTimelineRow.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using TaskDetailModel::TaskAction;

namespace {

QString localized(const char *key)
{
    return LanguageService::tr(key);
}

void setLine(TaskLineLabel *label, const QString &text)
{
    label->setFullText(text);
}

void setColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A run with several result items delivers a folder: that is its output as much as a single file is.
bool outputExists(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() || info.isDir();
}

bool fileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

// Output kinds the desktop's opener may get: what the program itself views. Anything else named by the service
// (a .desktop entry, a script) is only shown in the file manager.
bool isViewableKind(const QString &path)
{
    switch (PathDetector().localKind(path).kind()) {
    case DetectedPath::Kind::localImage:
    case DetectedPath::Kind::localVideo:
    case DetectedPath::Kind::localMarkdown:
    case DetectedPath::Kind::localText:
    case DetectedPath::Kind::localPDF:
        return true;
    default:
        return false;
    }
}

} // namespace

bool WidgetTaskCenterWindow::returnsText(const WidgetTaskRecord &record) const
{
    return TaskDetailModel::returnsText(record,
                                        m_services.installedWidgets ? m_services.installedWidgets() : QList<WidgetManifest>());
}

std::optional<QString> WidgetTaskCenterWindow::existingOutput(const std::optional<WidgetTaskRecord> &record) const
{
    if (!record || !record->outputPath || !outputExists(*record->outputPath))
        return std::nullopt;
    return *record->outputPath;
}

void WidgetTaskCenterWindow::showResult(const WidgetTaskRecord &record)
{
    const bool text = returnsText(record);
    m_resultPreview->showsResultPill = !text;
    std::optional<QUrl> url;
    if (record.outputPath)
        url = QUrl::fromLocalFile(*record.outputPath);
    m_resultPreview->configure(url, record.phase != WidgetTaskPhase::completed, text);
}

void WidgetTaskCenterWindow::updateDetail(const std::optional<WidgetTaskRecord> &record)
{
    const QList<TaskDetailModel::TimelineStep> steps = TaskDetailModel::timeline(record);
    for (int i = 0; i < m_timelineRows.size() && i < steps.size(); ++i)
        m_timelineRows[i]->configure(steps[i].state, steps[i].time, steps[i].detail);

    if (!record) {
        setLine(m_detailTitle, localized("Select a task"));
        setLine(m_detailStatus, QString());
        m_sourcePreview->setCaption(std::nullopt);
        m_sourcePreview->configure(std::nullopt, false, false);
        m_resultPreview->configure(std::nullopt, true, false);
        for (TaskLineLabel *value : std::as_const(m_propertyValues))
            setLine(value, QStringLiteral("—"));
        setActions({});
        return;
    }

    setLine(m_detailTitle, record->commandName);
    setLine(m_detailStatus, TaskDetailModel::statusLine(*record));
    setColor(m_detailStatus, TaskDetailModel::stateColor(record->phase));

    const QString name = TaskDetailModel::sourceName(*record, localized("Media"));
    m_sourcePreview->setCaption(TaskDetailModel::fill(localized("Source · %@"), {name}));
    const QUrl source(record->sourceURL, QUrl::StrictMode);
    m_sourcePreview->configure(source.isValid() && !record->sourceURL.isEmpty() ? std::optional<QUrl>(source)
                                                                                 : std::nullopt,
                               false, false);

    m_resultPreview->showsResultPill = false;
    if (isActive(record->phase)) {
        m_resultPreview->showRunning(record->widgetName);
    } else if (record->phase == WidgetTaskPhase::completed) {
        if (!m_resultPreview->isRunningShown()) {
            showResult(*record);
        } else {
            const QUuid id = record->id;
            QPointer<WidgetTaskCenterWindow> self(this);
            m_resultPreview->finishRunning(
                record->widgetName + QStringLiteral(" · ") +
                    TaskDetailModel::durationText(TaskDetailModel::elapsedSeconds(*record)),
                [self, id] {
                    if (!self)
                        return;
                    const std::optional<WidgetTaskRecord> current = self->selected();
                    if (current && current->id == id)
                        self->showResult(*current);
                });
        }
    } else if (record->phase == WidgetTaskPhase::cancelled) {
        m_resultPreview->showFailure(localized("Task cancelled"), localized("You cancelled this task."));
    } else {
        m_resultPreview->showFailure(localized("Task failed"), TaskDetailModel::reason(*record));
    }

    const QList<TaskDetailModel::Property> properties = TaskDetailModel::properties(*record);
    for (int i = 0; i < m_propertyKeys.size(); ++i) {
        const bool shown = i < properties.size();
        m_propertyKeys[i]->setVisible(shown);
        m_propertyValues[i]->setVisible(shown);
        // No rule under a row that shows nothing: the table ends with its last row.
        m_propertyDividers[i]->setVisible(shown);
        if (!shown)
            continue;
        setLine(m_propertyKeys[i], properties[i].key);
        setLine(m_propertyValues[i], properties[i].value);
        setColor(m_propertyValues[i], properties[i].color);
        m_propertyValues[i]->setToolTip(properties[i].value);
    }

    TaskActionButton *copy = actionButton(TaskAction::copyURL);
    copy->setButtonEnabled(true);
    const bool sourceExists = source.isValid() && !record->sourceURL.isEmpty() &&
                              (!source.isLocalFile() || fileExists(source.toLocalFile()));
    const std::optional<QString> output = existingOutput(selected());
    const TaskDetailModel::Output outputState = !output                     ? TaskDetailModel::Output::missing
                                                : QFileInfo(*output).isDir() ? TaskDetailModel::Output::folder
                                                                             : TaskDetailModel::Output::file;
    setActions(TaskDetailModel::actions(*record, sourceExists, outputState,
                                        returnsText(*record), record->copyableMediaResultURL(
                                            m_services.installedWidgets ? m_services.installedWidgets()
                                                                        : QList<WidgetManifest>())
                                                                  .has_value()));
}

void WidgetTaskCenterWindow::setActions(const QList<TaskAction> &actions)
{
    for (auto it = m_actionButtons.cbegin(); it != m_actionButtons.cend(); ++it)
        it.value()->setVisible(actions.contains(TaskAction(it.key())));
    m_actionSeparator->setVisible(actions.contains(TaskAction::separator));
    m_actionOrder = actions;
    const qreal X = width() / qreal(designSize.width());
    const qreal Y = height() / qreal(designSize.height());
    if (X > 0 && Y > 0)
        layoutActions(X, Y, std::min(X, Y));
}

TaskActionButton *WidgetTaskCenterWindow::actionButton(TaskAction action) const
{
    return m_actionButtons.value(int(action));
}

QString WidgetTaskCenterWindow::detailTitle() const
{
    return m_detailTitle->fullText();
}

QString WidgetTaskCenterWindow::detailStatus() const
{
    return m_detailStatus->fullText();
}

QColor WidgetTaskCenterWindow::detailStatusColor() const
{
    return m_detailStatus->palette().color(QPalette::WindowText);
}

QList<WidgetTaskCenterWindow::PropertyRow> WidgetTaskCenterWindow::propertyRows() const
{
    QList<PropertyRow> rows;
    for (int i = 0; i < m_propertyKeys.size(); ++i)
        rows.append({m_propertyKeys[i]->fullText(), m_propertyValues[i]->fullText(),
                     m_propertyValues[i]->palette().color(QPalette::WindowText), !m_propertyKeys[i]->isHidden()});
    return rows;
}

void WidgetTaskCenterWindow::clearAll()
{
    if (!m_clearButton->isButtonEnabled())
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, localized("Clear finished task history?"),
                                localized("Clear finished task history?"), QMessageBox::NoButton, this);
    box->setInformativeText(localized("Downloaded files will not be deleted."));
    QPushButton *clear = box->addButton(localized("Clear"), QMessageBox::AcceptRole);
    box->addButton(localized("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(clear);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<WidgetTaskCenterWindow> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, clear] {
        if (self && box->clickedButton() == clear && self->m_services.clear)
            self->m_services.clear();
    });
    box->open();
}

void WidgetTaskCenterWindow::showSource()
{
    const std::optional<WidgetTaskRecord> record = selected();
    if (!record)
        return;
    const QUrl url(record->sourceURL, QUrl::StrictMode);
    if (record->sourceURL.isEmpty() || !url.isValid())
        return;
    if (m_services.openInInspect)
        m_services.openInInspect(url);
}

void WidgetTaskCenterWindow::cancelSelected()
{
    if (const std::optional<WidgetTaskRecord> record = selected(); record && m_services.cancel)
        m_services.cancel(record->id);
}

void WidgetTaskCenterWindow::retrySelected()
{
    if (const std::optional<WidgetTaskRecord> record = selected(); record && m_services.retry)
        m_services.retry(record->id);
}

void WidgetTaskCenterWindow::removeSelected()
{
    if (const std::optional<WidgetTaskRecord> record = selected(); record && m_services.remove)
        m_services.remove(record->id);
}

void WidgetTaskCenterWindow::showInInspect()
{
    const std::optional<QString> output = existingOutput(selected());
    if (output && fileExists(*output) && m_services.openInInspect)
        m_services.openInInspect(QUrl::fromLocalFile(*output));
}

void WidgetTaskCenterWindow::revealSelected()
{
    if (const std::optional<QString> output = existingOutput(selected()))
        revealOutput(*output);
}

void WidgetTaskCenterWindow::revealOutput(const QString &path)
{
    if (!m_services.reveal)
        return;
    QPointer<WidgetTaskCenterWindow> self(this);
    m_services.reveal(path, [self](bool shown) {
        // Without a file manager the request goes nowhere: say so rather than nothing.
        if (self && !shown)
            self->m_toast->show(
                localized("The folder could not be shown: no file manager is set up on this computer."),
                ToastKind::Error, self);
    });
}

void WidgetTaskCenterWindow::openSelected()
{
    const std::optional<QString> output = existingOutput(selected());
    if (!output)
        return;
    if (isViewableKind(*output)) {
        if (m_services.open)
            m_services.open(QUrl::fromLocalFile(*output));
    } else {
        revealOutput(*output);
    }
}

void WidgetTaskCenterWindow::copyResultURL()
{
    const std::optional<WidgetTaskRecord> record = selected();
    if (!record)
        return;
    const std::optional<QString> stored = record->copyableMediaResultURL(
        m_services.installedWidgets ? m_services.installedWidgets() : QList<WidgetManifest>());
    if (!stored)
        return;
    if (!record->remoteTaskID || !m_services.fetchResultURL) {
        copyURLToPasteboard(*stored);
        return;
    }
    TaskActionButton *button = actionButton(TaskAction::copyURL);
    button->setButtonEnabled(false);
    QPointer<WidgetTaskCenterWindow> self(this);
    const QUuid id = record->id;
    const QString storedText = *stored;
    m_services.fetchResultURL(*record->remoteTaskID, [self, id, storedText](std::optional<QUrl> fresh) {
        // The answer may come on any thread; the window is only touched on the main thread.
        Dispatch::main([self, id, storedText, fresh] {
            if (!self)
                return;
            const std::optional<WidgetTaskRecord> current = self->selected();
            if (!current || current->id != id)
                return;
            self->actionButton(TaskAction::copyURL)->setButtonEnabled(true);
            if (fresh) {
                self->copyURLToPasteboard(fresh->toString(QUrl::FullyEncoded));
                return;
            }
            // A stored address on an outside host still works; one on the backend itself has expired with it.
            const QUrl storedURL(storedText, QUrl::StrictMode);
            const QString backend = self->m_services.backendHost ? self->m_services.backendHost() : QString();
            if (storedURL.isValid() && (storedURL.host().isEmpty() || storedURL.host() != backend.toLower())) {
                self->copyURLToPasteboard(storedText);
                return;
            }
            self->m_toast->show(localized("Could not refresh result URL"), ToastKind::Error, self);
        });
    });
}

void WidgetTaskCenterWindow::copyURLToPasteboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    m_toast->show(localized("Result URL copied"), ToastKind::Info, this);
}
