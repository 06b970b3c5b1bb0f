// tobrel-local-service: the fake service on 127.0.0.1 for running a build of the program against by hand.
// tools/local-service builds and starts it; see the README's development section.

#include "FakeBackend/LocalService.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt's offscreen platform: the result picture is drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Tobrel service, faked on 127.0.0.1 for development."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on (default: any free one)."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("configure"),
                      QStringLiteral("Point the settings file of a home at this service (e.g. ~/.config/Tobrel/"
                                     "defaults.json); the program must not be running."),
                      QStringLiteral("defaults.json")});
    parser.addOption({QStringLiteral("signed-in"), QStringLiteral("With --configure: start signed in.")});
    parser.addOption({QStringLiteral("install"), QStringLiteral("With --configure: install the catalog's two widgets, Steady and Palette.")});
    parser.addOption({QStringLiteral("task-seconds"), QStringLiteral("How long a task runs (default 3)."),
                      QStringLiteral("seconds"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("fault"),
                      QStringLiteral("A fault, route:kind[:times], e.g. submit:acceptThenDrop, uploads:drop:2, "
                                     "poll:status. Routes: config location uploads submit poll cancel files. Kinds: "
                                     "drop acceptThenDrop status delay stall cutBody. Repeatable."),
                      QStringLiteral("fault")});
    parser.process(app);

    LocalService service;
    service.setTaskSeconds(parser.value(QStringLiteral("task-seconds")).toDouble());
    if (!service.start(quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        QTextStream(stderr) << "could not listen on 127.0.0.1\n";
        return 1;
    }
    for (const QString &text : parser.values(QStringLiteral("fault"))) {
        const QStringList parts = text.split(QLatin1Char(':'));
        QString query = QStringLiteral("route=%1&kind=%2").arg(parts.value(0), parts.value(1));
        if (parts.size() > 2)
            query += QStringLiteral("&times=") + parts.value(2);
        FakeBackend::Request request;
        request.method = "POST";
        request.path = QStringLiteral("/local/fault");
        request.query = QUrlQuery(query);
        if (service.backend.handle(request).status != 200) {
            QTextStream(stderr) << "unknown fault: " << text << "\n";
            return 2;
        }
    }
    if (parser.isSet(QStringLiteral("configure"))
        && !service.configure(parser.value(QStringLiteral("configure")), parser.isSet(QStringLiteral("signed-in")),
                              parser.isSet(QStringLiteral("install")))) {
        QTextStream(stderr) << "could not write the settings\n";
        return 1;
    }

    QTextStream out(stdout);
    out << service.description() << Qt::flush;

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QSocketNotifier quitting(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitting, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    const int status = app.exec();
    service.stop();
    return status;
}
