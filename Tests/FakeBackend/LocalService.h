#pragma once

#include "FakeBackend/AccountRoutes.h"
#include "FakeBackend/CatalogRoutes.h"
#include "FakeBackend/FakeBackend.h"
#include "FakeBackend/TaskRoutes.h"

#include <QJsonObject>
#include <QString>

// The fake service as a whole, for running the real program against: accounts (e-mail code "123456"), a catalog
// of two signed widgets (Sharpen: an image that becomes an image; Describe: an image that becomes text), two more
// that configure() installs (Steady: a video that becomes a video; Palette: an image that becomes a folder of a
// picture and a text), the task endpoints with a result for each, and a few control routes under /local/ to inject
// faults and read what was charged while it runs.
// `tools/local-service` runs one as a program; journeys hold one in process.
//
//   POST /local/fault?route=submit&kind=acceptThenDrop[&times=1][&status=500][&message=…][&delayMs=0]
//                     [&stallAfterBytes=-1]   (message: the error a status answer carries)
//   POST /local/clear-faults
//   POST /local/task-seconds?value=N   how long a task runs before it completes (default 3)
//   GET  /local/state                  {"charges", "submissions", "credits", "tasks": [{id, key, polls, …}]}
class LocalService {
public:
    static inline const QString imageWidgetID = QStringLiteral("com.tobrel.local.sharpen");
    static inline const QString textWidgetID = QStringLiteral("com.tobrel.local.describe");
    static inline const QString videoWidgetID = QStringLiteral("com.tobrel.local.steady");
    static inline const QString paletteWidgetID = QStringLiteral("com.tobrel.local.palette");
    // A token the service always accepts, so a session written before a launch stays valid.
    static inline const QString standingToken = QStringLiteral("local-service-session");

    LocalService();
    ~LocalService();

    bool start(quint16 port = 0);
    void stop();
    QUrl baseUrl() const { return backend.baseUrl(); }

    // The manifests as the catalog serves them (signed with the market key).
    QJsonObject imageWidget(const QString &version = QStringLiteral("1.0.0")) const;
    QJsonObject textWidget(const QString &version = QStringLiteral("1.0.0")) const;
    // A widget that takes a video (not in the catalog; installed by configure): for runs from the video window.
    QJsonObject videoWidget() const;
    // An image widget whose result is a folder (not in the catalog; installed by configure).
    QJsonObject paletteWidget() const;
    // What configure() installs: the catalog's two, Steady and Palette.
    QList<QJsonObject> installable() const;
    // Publishes a newer version of the image widget, for the market's update.
    void publishImageWidgetUpdate(const QString &version);
    // Seconds a task runs before it completes; it reports 10 %, then 40 %, on the way.
    void setTaskSeconds(double seconds);

    // A signed-in session for `standingToken`, as the program stores it.
    QJsonObject session() const;
    // Points the settings file at this service: its address and catalog keys; optionally a signed-in session (moved
    // into the Secret Service by the program at launch) and the widgets installed (installable()).
    bool configure(const QString &defaultsFile, bool signedIn, bool installWidgets) const;

    // For a person at a terminal: the address, the keys and the control routes.
    QString description() const;

    FakeBackend backend;
    AccountRoutes accounts{backend};
    CatalogRoutes catalog{backend};
    TaskRoutes tasks;

private:
    void addControlRoutes();
    // Runs for `seconds`, then completes with one file the service publishes.
    QList<TaskRoutes::Step> fileScript(double seconds, const QString &type, const QString &file) const;
    QList<TaskRoutes::Step> textScript(double seconds) const;
    QList<TaskRoutes::Step> videoScript(double seconds) const;
    QList<TaskRoutes::Step> paletteScript(double seconds) const;

    double m_taskSeconds = 3;
};
