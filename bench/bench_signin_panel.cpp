// The sign-in panel: show() to the page loaded, the first time (WebEngine starts cold) and later, and the resident
// memory of the process before the first show (the provider installed as at launch, nothing made) and after it.
// Needs a display and starts WebEngine once:
//   tools/desktop-session build/bench/bench_signin_panel
#include "Account/AuthManager.h"
#include "BenchProcess.h"
#include "Account/SignInPresenter.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "SignIn/LoginPanel.h"
#include "Web/WebPageScheme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <unistd.h>

namespace {

using BenchProcess::residentMiB;

class NoSecrets : public SecretStore {
public:
    Status lookup(const QString &, const QString &, QByteArray *, QString *) override { return Status::notFound; }
    Status store(const QString &, const QString &, const QString &, const QByteArray &, QString *) override
    {
        return Status::ok;
    }
    Status remove(const QString &, const QString &, QString *) override { return Status::notFound; }
};

AuthManager &account()
{
    static NoSecrets secrets;
    static UserDefaults defaults(QDir::tempPath() + QStringLiteral("/tobrel-bench-signin.json"));
    static AuthManager manager(QUrl(), secrets, defaults);
    return manager;
}

LoginPanel *&panel()
{
    static LoginPanel *made = nullptr;
    return made;
}

// Shows the panel (made on the first call, as the application makes it) and waits until its page has loaded;
// answers the seconds taken.
double showAndWait()
{
    QElapsedTimer timer;
    timer.start();
    SignInPresenter *presenter = SignInPresenter::current();
    bool loaded = false;
    const QMetaObject::Connection connection =
        QObject::connect(panel(), &LoginPanel::pageLoaded, [&loaded] { loaded = true; });
    presenter->show(QPointF(200, 200));
    while (!loaded && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_FirstShowCold(benchmark::State &state)
{
    const double before = residentMiB();
    SignInPresenter::setProvider([]() -> SignInPresenter * {
        if (!panel())
            panel() = new LoginPanel(account());
        return panel();
    });
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
    state.counters["resident_before_show_MiB"] = residentMiB();
    state.counters["resident_added_by_install_MiB"] = residentMiB() - before;
    for (auto _ : state)
        state.SetIterationTime(showAndWait());
    state.counters["resident_after_show_MiB"] = residentMiB();
}
BENCHMARK(BM_FirstShowCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_LaterShow(benchmark::State &state)
{
    for (auto _ : state) {
        panel()->hide();
        state.SetIterationTime(showAndWait());
    }
}
BENCHMARK(BM_LaterShow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebPageScheme::registerScheme();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
