#include "FakeBackend/LocalService.h"

#include "Core/Preferences.h"
#include "Platform/UserDefaults.h"
#include "Widgets/WidgetManifest.h"
#include "Widgets/WidgetRegistry.h"
#include "Widgets/WidgetSettings.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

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

QList<TaskRoutes::Step> LocalService::imageScript(double seconds) const
{
    const QJsonArray items{QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                       {QStringLiteral("url"), tasks.fileURL(QStringLiteral("sharpened.png")).toString()}}};
    return {TaskRoutes::Step{0, QJsonObject{{QStringLiteral("progress"), 10}, {QStringLiteral("pollAfterMs"), 1000}}},
            TaskRoutes::Step{seconds / 2, QJsonObject{{QStringLiteral("progress"), 40}, {QStringLiteral("pollAfterMs"), 1000}}},
            TaskRoutes::Step{seconds, QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")},
                                                  {QStringLiteral("result"), items}}}};
}

QList<TaskRoutes::Step> LocalService::textScript(double seconds) const
{
    const QJsonArray items{QJsonObject{
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("text"), QStringLiteral("A harbour at dusk: three boats at their moorings, a lit quay.")}}};
    return {TaskRoutes::Step{0, QJsonObject{{QStringLiteral("progress"), 10}, {QStringLiteral("pollAfterMs"), 1000}}},
            TaskRoutes::Step{seconds, QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")},
                                                  {QStringLiteral("result"), items}}}};
}

void LocalService::setTaskSeconds(double seconds)
{
    m_taskSeconds = seconds;
    tasks.setWidgetScript(imageWidgetID, imageScript(seconds));
    tasks.setWidgetScript(textWidgetID, textScript(seconds));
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
        for (const QJsonObject &manifest : {imageWidget(), textWidget(), videoWidget()}) {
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
