#include "App/AppDelegate.h"
#include "App/MediaWindowsModule.h"
#include "App/Program.h"
#include "App/ProgramEnd.h"
#include "Core/Logger.h"
#include "Platform/AllocatorSettings.h"
#include "Platform/DisplayGraphics.h"
#include "Platform/JsonFileStore.h"
#include "Platform/SessionEnd.h"
#include "Platform/SingleInstance.h"
#include "Platform/SystemEvents.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>

namespace {

QStringList launchArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // Toolkit options (-platform, --display…) are for Qt, not files to open.
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        arguments.append(argument);
    }
    return SingleInstance::normalizedArguments(arguments, QDir::currentPath());
}

// The toolkit's own texts (standard buttons, file dialogs) follow the stored interface language.
void installToolkitTranslations(QApplication &app)
{
    const QStringList languages = UserDefaults::standard().stringList(QStringLiteral("AppleLanguages"));
    if (languages.value(0) != QLatin1String("zh-Hans"))
        return;
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

} // namespace

int main(int argc, char **argv)
{
    AllocatorSettings::apply();
    const QStringList arguments = launchArguments(argc, argv);

    // Stores without a reporter of their own (the settings) report their failures in app.log.
    JsonFileStore::setDefaultReporter(
        [](const QString &message) { Logger::error(QStringLiteral("Stores: ") + message); });

    // A later launch hands its files and URLs to the running instance and ends here. The running one may be busy
    // for seconds on a loaded machine (loading its media windows for the files before these): it is given time.
    SingleInstance instance;
    switch (instance.claimOrForward(arguments, 30000, 5000)) {
    case SingleInstance::Role::Running:
        // A session that ends while the program starts ends it in order too, once its event loop runs; the guard's
        // clock runs from the signal.
        SessionEnd::guard();
        SystemEvents::catchTermination();
        // The log comes before the settings, so it is destroyed after them and hears of their last save.
        Logger::shared();
        break;
    case SingleInstance::Role::Forwarded:
        return 0;
    case SingleInstance::Role::Unanswered: {
        const QString message = QStringLiteral(
            "Tobrel is already running but did not answer; nothing was opened. Try again, or end the running one.");
        SystemLog::write(SystemLog::Level::Error, QStringLiteral("Startup"), message);
        std::fprintf(stderr, "tobrel: %s\n", message.toLocal8Bit().constData());
        return 1;
    }
    }

    const QString language = UserDefaults::standard().string(QStringLiteral("com.tobrel.language"));
    if (!language.isEmpty()) {
        UserDefaults::standard().setValue(QStringLiteral("AppleLanguages"), QStringList{language});
        UserDefaults::standard().synchronize();
    }
    SystemLog::write(SystemLog::Level::Info, QStringLiteral("Startup"), QStringLiteral("Application starting up"));

    // The web view's sandbox refuses to start as root (containers, CI).
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt 6.4's FFmpeg media backend is a preview that cannot seek; GStreamer plays everything we need.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // GStreamer rebuilds its plug-in registry (first run, new plug-ins) in a forked scanner. We start it on a
    // background thread of a process with many threads, where the fork's child can hang before it runs the scanner,
    // and with it every later player: the registry is read in this process instead. Set here, before any thread.
    if (!qEnvironmentVariableIsSet("GST_REGISTRY_FORK"))
        qputenv("GST_REGISTRY_FORK", "no");

    // A display without a graphics card to draw with gets no GL at all: the web views draw with the processor.
    DisplayGraphics::chooseDrawing();

    // WebEngine and the media libraries are not linked in: the media windows' module brings them at its first use
    // (and teaches WebEngine our page scheme before its first view).
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobrel"));
    QApplication::setOrganizationDomain(QStringLiteral("tobrel.com"));
    QApplication::setApplicationVersion(QStringLiteral(TOBREL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tobrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    installToolkitTranslations(app);

    instance.listen();

    std::unique_ptr<AppDelegate> delegate =
        Program::controller(Program::windows(MediaWindowsModule::addOnDemand));
    QObject::connect(&instance, &SingleInstance::argumentsReceived, delegate.get(),
                     &AppDelegate::handleLaunchArguments);
    QTimer::singleShot(0, delegate.get(), [delegate = delegate.get(), arguments] {
        delegate->applicationDidFinishLaunching();
        if (!arguments.isEmpty())
            delegate->handleLaunchArguments(arguments);
        // The first press then finds the media windows loaded and their first-time work done, rather than waiting
        // most of a second for them. A busy machine is the usual one: the load does not wait for an idle one.
        QPointer<AppDelegate> guard(delegate);
        MediaWindowsModule::loadInBackground(delegate, 500, [guard] {
            if (guard)
                guard->warmUpForFirstPress();
        });
    });
    const int code = app.exec();
    // The windows and what they started go first; then whatever still works on the pools, within a bound.
    delegate.reset();
    return ProgramEnd::finish(code);
}
