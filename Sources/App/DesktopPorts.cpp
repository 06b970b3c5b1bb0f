#include "App/WindowPorts.h"

#include "Core/LanguageService.h"
#include "Core/PermissionManager.h"
#include "Platform/DefaultApplications.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/FileReveal.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/OtherApplications.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

int runAlertBox(const AlertSpec &spec)
{
    QMessageBox box(spec.style == AlertSpec::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                    spec.message, spec.message, QMessageBox::NoButton);
    box.setInformativeText(spec.informativeText);
    QList<QAbstractButton *> buttons;
    for (const QString &title : spec.buttons)
        buttons.append(box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.isEmpty())
        box.setDefaultButton(static_cast<QPushButton *>(buttons.first()));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.raise();
    box.activateWindow();
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

void chooseFilesDialog(bool folder, std::function<void(QList<QUrl>)> completion)
{
    auto *dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFiles);
    }
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, completion] { completion(dialog->selectedUrls()); });
    dialog->open();
}

// A failed registration in the user's language; what xdg-mime itself said stays as it said it.
QString defaultViewerFailureText(const DefaultApplications::Failure &failure)
{
    using Kind = DefaultApplications::Failure::Kind;
    const auto filled = [](const char *key, const QStringList &values) {
        QString text = LanguageService::tr(key);
        for (const QString &value : values) {
            const qsizetype at = text.indexOf(QLatin1String("%@"));
            if (at >= 0)
                text.replace(at, 2, value);
        }
        return text;
    };
    switch (failure.kind) {
    case Kind::notInstalled:
        return filled("Tobrel's desktop entry %@ is not installed.", {failure.subject});
    case Kind::notStarted:
        return filled("xdg-mime could not be started: %@", {failure.detail});
    case Kind::timedOut:
        return LanguageService::tr("xdg-mime did not answer in time.");
    case Kind::failed:
        return filled("xdg-mime failed: %@", {failure.detail});
    case Kind::overridden:
        return filled("The desktop still opens %@ with %@.",
                      {failure.subject, failure.detail.isEmpty() ? LanguageService::tr("no application") : failure.detail});
    }
    return failure.logText();
}

} // namespace

DesktopPorts DesktopPorts::forDesktop()
{
    DesktopPorts ports;
    ports.frontmostApplication = [] { return FrontmostApplication::current(); };
    ports.describeWindow = [](quint64 windowId) { return FrontmostApplication::describe(windowId); };
    ports.activateWindow = [](quint64 windowId) { FrontmostApplication::activate(windowId); };
    ports.mouseLocation = [] { return QPointF(QCursor::pos()); };
    ports.inputMonitoringGranted = [] { return PermissionManager::shared().isInputMonitoringGranted(); };
    ports.accessibilityGranted = [] { return PermissionManager::shared().isAccessibilityGranted(); };
    ports.fullDiskAccessGranted = [] { return PermissionManager::shared().isFullDiskAccessGranted(); };
    ports.openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // Shown in the file manager, never handed to an opener: a file handed to an opener may run (a .desktop entry).
    ports.reveal = [](const QString &path) { FileReveal::reveal({path}); };
    ports.runAlert = runAlertBox;
    // Show All restores what Hide Others iconified, not what the user minimised.
    auto hiddenByUs = std::make_shared<QList<quint64>>();
    ports.hideOtherApplications = [hiddenByUs] {
        *hiddenByUs += OtherApplications::hideOthers(QCoreApplication::applicationPid());
    };
    ports.showAllApplications = [hiddenByUs] {
        OtherApplications::showAll(*hiddenByUs);
        hiddenByUs->clear();
    };
    ports.chooseFiles = chooseFilesDialog;
    ports.isDefaultImageViewer = [](QObject *context, std::function<void(bool)> completion) {
        DefaultApplications::isDefaultImageViewer(context, std::move(completion));
    };
    ports.makeDefaultViewer = [](QObject *context, std::function<void(std::optional<QString>)> completion) {
        DefaultApplications::makeDefault(context, [completion](std::optional<DefaultApplications::Failure> failure) {
            completion(failure ? std::optional<QString>(defaultViewerFailureText(*failure)) : std::nullopt);
        });
    };
    ports.observeNotificationClicks = [](QObject *context, std::function<void(const QVariantMap &)> clicked) {
        QObject::connect(&DesktopNotifications::shared(), &DesktopNotifications::clicked, context,
                         [clicked](const QVariantMap &userInfo) { clicked(userInfo); });
    };
    ports.postNotification = [](const QString &summary, const QString &body, const QVariantMap &userInfo,
                                const QList<DesktopNotifications::Action> &actions) {
        return DesktopNotifications::shared().post(summary, body, userInfo, actions);
    };
    return ports;
}
