#include "FakeBackend/LocalService.h"

#include "Core/Preferences.h"
#include "Platform/UserDefaults.h"
#include "Widgets/WidgetManifest.h"
#include "Widgets/WidgetRegistry.h"
#include "Widgets/WidgetSettings.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using Response = FakeBackend::Response;

QByteArray resultPicture()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(0x2f, 0x6f, 0xb0));
    QPainter painter(&image);
    painter.fillRect(QRect(40, 40, 240, 120), QColor(0xf2, 0xc1, 0x4e));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QList<QColor> &paletteColors()
{
    static const QList<QColor> colors{QColor(0x2f, 0x6f, 0xb0), QColor(0xf2, 0xc1, 0x4e), QColor(0x1d, 0x1f, 0x21),
                                      QColor(0xd9, 0x5d, 0x39), QColor(0xe8, 0xe6, 0xdf)};
    return colors;
}

QByteArray palettePicture()
{
    QImage image(500, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < paletteColors().size(); ++i)
        painter.fillRect(QRect(i * 100, 0, 100, 120), paletteColors().at(i));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString paletteText()
{
    QStringList lines;
    for (const QColor &color : paletteColors())
        lines.append(color.name().toUpper());
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Two seconds of ffmpeg's test picture as H.264 in MP4, made once per process (a journey run holds many services);
// empty when ffmpeg could not make it.
QByteArray steadyClip()
{
    static const QByteArray clip = [] {
        QTemporaryDir folder;
        if (!folder.isValid())
            return QByteArray();
        const QString path = folder.filePath(QStringLiteral("steady.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("testsrc=duration=2:size=320x240:rate=15"),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
            return QByteArray();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return clip;
}

QJsonObject completedWith(const QJsonArray &items)
{
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")}, {QStringLiteral("result"), items}};
}

QJsonObject running(int progress)
{
    return QJsonObject{{QStringLiteral("progress"), progress}, {QStringLiteral("pollAfterMs"), 1000}};
}

std::optional<TaskRoutes::Route> routeNamed(const QString &name)
{
    static const QMap<QString, TaskRoutes::Route> names{
        {QStringLiteral("config"), TaskRoutes::Route::config},   {QStringLiteral("location"), TaskRoutes::Route::location},
        {QStringLiteral("uploads"), TaskRoutes::Route::uploads}, {QStringLiteral("submit"), TaskRoutes::Route::submit},
        {QStringLiteral("poll"), TaskRoutes::Route::poll},       {QStringLiteral("cancel"), TaskRoutes::Route::cancel},
        {QStringLiteral("files"), TaskRoutes::Route::files},     {QStringLiteral("lookup"), TaskRoutes::Route::lookup},
    };
    const auto it = names.constFind(name);
    return it == names.constEnd() ? std::nullopt : std::optional(*it);
}

std::optional<TaskRoutes::FaultKind> kindNamed(const QString &name)
{
    static const QMap<QString, TaskRoutes::FaultKind> names{
        {QStringLiteral("drop"), TaskRoutes::FaultKind::drop},
        {QStringLiteral("acceptThenDrop"), TaskRoutes::FaultKind::acceptThenDrop},
        {QStringLiteral("status"), TaskRoutes::FaultKind::status},
        {QStringLiteral("delay"), TaskRoutes::FaultKind::delay},
        {QStringLiteral("stall"), TaskRoutes::FaultKind::stall},
        {QStringLiteral("cutBody"), TaskRoutes::FaultKind::cutBody},
    };
    const auto it = names.constFind(name);
    return it == names.constEnd() ? std::nullopt : std::optional(*it);
}

QJsonObject withoutIcon(QJsonObject manifest)
{
    // The sample's icon lives on a host no test machine reaches.
    manifest.remove(QStringLiteral("iconURL"));
    return manifest;
}

} // namespace

LocalService::LocalService()
    : tasks(backend, accounts, [] { return QDateTime::currentDateTimeUtc(); })
{
    accounts.acceptToken(standingToken);
    QJsonObject user = AccountRoutes::sampleUser();
    user.insert(QStringLiteral("credits"), 100);
    accounts.setUser(user);
    tasks.publishFile(QStringLiteral("sharpened.png"), resultPicture(), "image/png");
    tasks.publishFile(QStringLiteral("palette.png"), palettePicture(), "image/png");
    const QByteArray clip = steadyClip();
    if (!clip.isEmpty())
        tasks.publishFile(QStringLiteral("steady.mp4"), clip, "video/mp4");
    catalog.publish(imageWidget());
    catalog.publish(textWidget());
    setTaskSeconds(3);
    addControlRoutes();
}

LocalService::~LocalService()
{
    stop();
}

bool LocalService::start(quint16 port)
{
    if (!backend.start(port))
        return false;
    // The scripts name result files by the address, known only now.
    setTaskSeconds(m_taskSeconds);
    return true;
}

void LocalService::stop()
{
    backend.stop();
}

QJsonObject LocalService::imageWidget(const QString &version) const
{
    QJsonObject manifest = withoutIcon(CatalogRoutes::sampleManifest(imageWidgetID, QStringLiteral("Sharpen")));
    manifest.insert(QStringLiteral("version"), version);
    manifest.insert(QStringLiteral("summary"), QStringLiteral("A crisper copy of an image."));
    manifest.insert(QStringLiteral("creditCost"), 1);
    QJsonObject command = manifest.value(QStringLiteral("commands")).toArray().first().toObject();
    command.insert(QStringLiteral("id"), QStringLiteral("sharpen"));
    command.insert(QStringLiteral("name"), QStringLiteral("Sharpen"));
    command.insert(QStringLiteral("description"), QStringLiteral("Make a crisper copy."));
    command.insert(QStringLiteral("showResultURL"), false);
    manifest.insert(QStringLiteral("commands"), QJsonArray{command});
    manifest.insert(QStringLiteral("localizations"),
                    QJsonObject{{QStringLiteral("zh-Hans"),
                                 QJsonObject{{QStringLiteral("name"), QStringLiteral("锐化")},
                                             {QStringLiteral("commands"),
                                              QJsonObject{{QStringLiteral("sharpen"),
                                                           QJsonObject{{QStringLiteral("name"), QStringLiteral("锐化")}}}}}}}});
    return catalog.signedManifest(manifest);
}

QJsonObject LocalService::videoWidget() const
{
    QJsonObject manifest = withoutIcon(CatalogRoutes::sampleManifest(videoWidgetID, QStringLiteral("Steady")));
    manifest.insert(QStringLiteral("version"), QStringLiteral("1.0.0"));
    manifest.insert(QStringLiteral("summary"), QStringLiteral("A steadier copy of a video."));
    manifest.insert(QStringLiteral("creditCost"), 2);
    manifest.remove(QStringLiteral("localizations"));
    QJsonObject command = manifest.value(QStringLiteral("commands")).toArray().first().toObject();
    command.insert(QStringLiteral("id"), QStringLiteral("steady"));
    command.insert(QStringLiteral("name"), QStringLiteral("Steady"));
    command.insert(QStringLiteral("description"), QStringLiteral("Make a steadier copy."));
    command.insert(QStringLiteral("inputTypes"), QJsonArray{QStringLiteral("video")});
    command.insert(QStringLiteral("inputMimeTypes"), QJsonArray{QStringLiteral("video/mp4")});
    command.insert(QStringLiteral("outputs"), QJsonArray{QStringLiteral("video")});
    command.insert(QStringLiteral("taskType"), QStringLiteral("video.steady.v1"));
    command.insert(QStringLiteral("showResultURL"), false);
    command.insert(QStringLiteral("parameterSchema"), QJsonObject{});
    manifest.insert(QStringLiteral("commands"), QJsonArray{command});
    return catalog.signedManifest(manifest);
}

QJsonObject LocalService::paletteWidget() const
{
    QJsonObject manifest = withoutIcon(CatalogRoutes::sampleManifest(paletteWidgetID, QStringLiteral("Palette")));
    manifest.insert(QStringLiteral("version"), QStringLiteral("1.0.0"));
    manifest.insert(QStringLiteral("summary"), QStringLiteral("The colours of an image, as swatches and as text."));
    manifest.insert(QStringLiteral("creditCost"), 1);
    manifest.remove(QStringLiteral("localizations"));
    QJsonObject command = manifest.value(QStringLiteral("commands")).toArray().first().toObject();
    command.insert(QStringLiteral("id"), QStringLiteral("palette"));
    command.insert(QStringLiteral("name"), QStringLiteral("Palette"));
    command.insert(QStringLiteral("description"), QStringLiteral("Pick the image's main colours."));
    command.insert(QStringLiteral("outputs"), QJsonArray{QStringLiteral("image"), QStringLiteral("text")});
    command.insert(QStringLiteral("taskType"), QStringLiteral("image.palette.v1"));
    command.insert(QStringLiteral("showResultURL"), false);
    command.insert(QStringLiteral("parameterSchema"), QJsonObject{});
    manifest.insert(QStringLiteral("commands"), QJsonArray{command});
    return catalog.signedManifest(manifest);
}

QJsonObject LocalService::textWidget(const QString &version) const
{
    QJsonObject manifest = withoutIcon(CatalogRoutes::sampleManifest(textWidgetID, QStringLiteral("Describe")));
    manifest.insert(QStringLiteral("version"), version);
    manifest.insert(QStringLiteral("summary"), QStringLiteral("A few sentences about an image."));
    manifest.insert(QStringLiteral("creditCost"), 1);
    QJsonObject command = manifest.value(QStringLiteral("commands")).toArray().first().toObject();
    command.insert(QStringLiteral("id"), QStringLiteral("describe"));
    command.insert(QStringLiteral("name"), QStringLiteral("Describe"));
    command.insert(QStringLiteral("description"), QStringLiteral("Say what the image shows."));
    command.insert(QStringLiteral("outputs"), QJsonArray{QStringLiteral("text")});
    command.insert(QStringLiteral("showResultURL"), false);
    manifest.insert(QStringLiteral("commands"), QJsonArray{command});
    manifest.insert(QStringLiteral("localizations"),
                    QJsonObject{{QStringLiteral("zh-Hans"),
                                 QJsonObject{{QStringLiteral("name"), QStringLiteral("描述")},
                                             {QStringLiteral("commands"),
                                              QJsonObject{{QStringLiteral("describe"),
                                                           QJsonObject{{QStringLiteral("name"), QStringLiteral("描述")}}}}}}}});
    return catalog.signedManifest(manifest);
}

void LocalService::publishImageWidgetUpdate(const QString &version)
{
    catalog.clear();
    catalog.publish(imageWidget(version));
    catalog.publish(textWidget());
}

QList<TaskRoutes::Step> LocalService::fileScript(double seconds, const QString &type, const QString &file) const
{
    const QJsonArray items{QJsonObject{{QStringLiteral("type"), type},
                                       {QStringLiteral("url"), tasks.fileURL(file).toString()}}};
    return {TaskRoutes::Step{0, running(10)}, TaskRoutes::Step{seconds / 2, running(40)},
            TaskRoutes::Step{seconds, completedWith(items)}};
}

QList<TaskRoutes::Step> LocalService::videoScript(double seconds) const
{
    if (steadyClip().isEmpty())
        return {TaskRoutes::Step{0, QJsonObject{{QStringLiteral("status"), QStringLiteral("failed")},
                                                {QStringLiteral("error"),
                                                 QStringLiteral("The local service could not make its clip: is "
                                                                "ffmpeg installed?")}}}};
    return fileScript(seconds, QStringLiteral("video"), QStringLiteral("steady.mp4"));
}

QList<TaskRoutes::Step> LocalService::paletteScript(double seconds) const
{
    // Two items: the program saves them into a folder of their own, which is the run's output.
    const QJsonArray items{
        QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                    {QStringLiteral("url"), tasks.fileURL(QStringLiteral("palette.png")).toString()}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), paletteText()}}};
    return {TaskRoutes::Step{0, running(10)}, TaskRoutes::Step{seconds, completedWith(items)}};
}

QList<TaskRoutes::Step> LocalService::textScript(double seconds) const
{
    const QJsonArray items{QJsonObject{
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("text"), QStringLiteral("A harbour at dusk: three boats at their moorings, a lit quay.")}}};
    return {TaskRoutes::Step{0, running(10)}, TaskRoutes::Step{seconds, completedWith(items)}};
}

void LocalService::setTaskSeconds(double seconds)
{
    m_taskSeconds = seconds;
    // Every widget the service lists has a script of its own: the default one names a file it never published.
    tasks.setWidgetScript(imageWidgetID, fileScript(seconds, QStringLiteral("image"), QStringLiteral("sharpened.png")));
    tasks.setWidgetScript(textWidgetID, textScript(seconds));
    tasks.setWidgetScript(videoWidgetID, videoScript(seconds));
    tasks.setWidgetScript(paletteWidgetID, paletteScript(seconds));
}

QList<QJsonObject> LocalService::installable() const
{
    return {imageWidget(), textWidget(), videoWidget(), paletteWidget()};
}

QJsonObject LocalService::session() const
{
    return QJsonObject{{QStringLiteral("user"), accounts.user()},
                       {QStringLiteral("token"), standingToken},
                       {QStringLiteral("expires_at"), QStringLiteral("2099-01-01T00:00:00Z")}};
}

bool LocalService::configure(const QString &defaultsFile, bool signedIn, bool installWidgets) const
{
    UserDefaults defaults(defaultsFile);
    Preferences(defaults).setServiceBaseURL(baseUrl().toString());
    WidgetSettings settings(defaults);
    settings.setCatalogPublicKey(catalog.marketKey().publicKeyBase64());
    settings.setDeveloperPublicKey(catalog.developerKey().publicKeyBase64());
    if (signedIn) {
        // The program moves a session found here into the Secret Service at launch and removes it from the file.
        defaults.setValue(QStringLiteral("tobrel.auth.session"), QJsonDocument(session()).toJson(QJsonDocument::Compact));
    }
    if (installWidgets) {
        WidgetRegistry registry(defaults);
        for (const QJsonObject &manifest : installable()) {
            const std::optional<WidgetManifest> decoded = WidgetManifest::fromJSONValue(manifest);
            if (!decoded)
                return false;
            registry.install(*decoded);
        }
    }
    defaults.synchronize();
    return true;
}

QString LocalService::description() const
{
    return QStringLiteral("address %1\ncatalog key %2\ndeveloper key %3\nsign-in code %4\n")
        .arg(baseUrl().toString(), catalog.marketKey().publicKeyBase64(), catalog.developerKey().publicKeyBase64(),
             accounts.emailCode());
}

void LocalService::addControlRoutes()
{
    backend.route("POST", QStringLiteral("/local/fault"), [this](const FakeBackend::Request &request) {
        const std::optional<TaskRoutes::Route> route = routeNamed(request.query.queryItemValue(QStringLiteral("route")));
        const std::optional<TaskRoutes::FaultKind> kind = kindNamed(request.query.queryItemValue(QStringLiteral("kind")));
        if (!route || !kind)
            return Response::json(AccountRoutes::failure(QStringLiteral("Unknown route or kind.")), 400);
        TaskRoutes::Fault fault;
        fault.kind = *kind;
        const auto number = [&](const char *name, int fallback) {
            bool ok = false;
            const int value = request.query.queryItemValue(QString::fromLatin1(name)).toInt(&ok);
            return ok ? value : fallback;
        };
        fault.times = number("times", 1);
        fault.status = number("status", 500);
        fault.delayMs = number("delayMs", 0);
        const QString message = request.query.queryItemValue(QStringLiteral("message"), QUrl::FullyDecoded);
        if (!message.isEmpty())
            fault.body = AccountRoutes::failure(message);
        fault.stallAfterBytes = number("stallAfterBytes", -1);
        tasks.addFault(*route, fault);
        return Response::json(AccountRoutes::success(true));
    });
    backend.route("POST", QStringLiteral("/local/clear-faults"), [this](const FakeBackend::Request &) {
        tasks.clearFaults();
        return Response::json(AccountRoutes::success(true));
    });
    backend.route("POST", QStringLiteral("/local/task-seconds"), [this](const FakeBackend::Request &request) {
        bool ok = false;
        const double seconds = request.query.queryItemValue(QStringLiteral("value")).toDouble(&ok);
        if (!ok || seconds < 0)
            return Response::json(AccountRoutes::failure(QStringLiteral("value must be a number of seconds")), 400);
        setTaskSeconds(seconds);
        return Response::json(AccountRoutes::success(true));
    });
    backend.route("GET", QStringLiteral("/local/state"), [this](const FakeBackend::Request &) {
        QJsonArray list;
        for (const TaskRoutes::Task &task : tasks.tasks())
            list.append(QJsonObject{{QStringLiteral("id"), task.id},
                                    {QStringLiteral("key"), task.idempotencyKey},
                                    {QStringLiteral("widgetID"), task.submission.value(QStringLiteral("widgetID"))},
                                    {QStringLiteral("polls"), task.polls},
                                    {QStringLiteral("cancelled"), task.cancelled}});
        const QJsonObject state{{QStringLiteral("charges"), tasks.charges()},
                                {QStringLiteral("submissions"), tasks.submissions()},
                                {QStringLiteral("uploads"), int(tasks.uploads().size())},
                                {QStringLiteral("credits"), accounts.user().value(QStringLiteral("credits"))},
                                {QStringLiteral("tasks"), list}};
        return Response::json(QJsonDocument(state).toJson(QJsonDocument::Compact));
    });
}
