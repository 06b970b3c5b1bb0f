#include "App/DefaultViewerOffer.h"

#include "App/WindowPorts.h"
#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Platform/Dispatch.h"

#include <QElapsedTimer>
#include <QPointer>

namespace {

// Through the translation tables; inside a QObject a bare tr() would be Qt's own, which knows none of them.
QString localized(const char *key)
{
    return LanguageService::translation(QString::fromUtf8(key));
}

} // namespace

DefaultViewerOffer::DefaultViewerOffer(DesktopPorts &desktop, QObject *parent)
    : QObject(parent)
    , m_desktop(desktop)
{
}

void DefaultViewerOffer::offerDefaultViewerIfNeeded()
{
    if (Preferences::shared().hasOfferedDefaultViewer())
        return;
    // Decided now, once for good, whether or not the offer is shown.
    Preferences::shared().setHasOfferedDefaultViewer(true);
    QElapsedTimer elapsed;
    elapsed.start();
    QPointer<DefaultViewerOffer> self(this);
    m_desktop.isDefaultImageViewer(this, [self, elapsed](bool isDefault) {
        if (!self || isDefault)
            return;
        const double remaining = std::max(0.0, offerDelay - elapsed.elapsed() / 1000.0);
        Dispatch::mainAfter(remaining, self.data(), [self] {
            if (self)
                self->showOffer();
        });
    });
}

void DefaultViewerOffer::showOffer()
{
    AlertSpec alert;
    alert.message = localized("Make Tobrel your default viewer?");
    alert.informativeText =
        localized("Images and videos you open from Finder will open in Tobrel. You can change this anytime from the Tobrel menu.");
    alert.buttons = {localized("Set as Default"), localized("Not Now")};
    if (m_desktop.runAlert(alert) == 0)
        applyDefaultViewer();
}

void DefaultViewerOffer::setAsDefaultViewer()
{
    AlertSpec alert;
    alert.message = localized("Set Tobrel as the default viewer?");
    alert.informativeText = localized("Images and videos you open from Finder will open in Tobrel.");
    alert.buttons = {localized("Set as Default"), localized("Cancel")};
    if (m_desktop.runAlert(alert) == 0)
        applyDefaultViewer();
}

void DefaultViewerOffer::applyDefaultViewer()
{
    QPointer<DefaultViewerOffer> self(this);
    m_desktop.makeDefaultViewer(this, [self](std::optional<QString> error) {
        if (!self)
            return;
        AlertSpec alert;
        alert.buttons = {localized("OK")};
        if (error) {
            Logger::info(QStringLiteral("AppDelegate: Could not set the default viewer: ") + *error);
            alert.message = localized("Could not set the default viewer");
            alert.informativeText = *error;
            alert.style = AlertSpec::Style::warning;
        } else {
            Logger::info(QStringLiteral("AppDelegate: Tobrel is now the default viewer"));
            alert.message = localized("Tobrel is now the default viewer");
        }
        self->m_desktop.runAlert(alert);
    });
}
