#include "App/WindowPorts.h"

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
        DefaultApplications::makeDefault(context, std::move(completion));
    };
    ports.observeNotificationClicks = [](QObject *context, std::function<void(const QVariantMap &)> clicked) {
        QObject::connect(&DesktopNotifications::shared(), &DesktopNotifications::clicked, context,
                         [clicked](const QVariantMap &userInfo) { clicked(userInfo); });
    };
    return ports;
}
