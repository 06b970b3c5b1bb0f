// One rebuild of the widget market's list of 200 widgets whose icons are already cached, as a search keystroke
// causes it (rows made, laid out and painted once). Budget: under 33 ms.
#include "FakeBackend/CatalogRoutes.h"
#include "Platform/UserDefaults.h"
#include "Widgets/WidgetCatalogClient.h"
#include "Widgets/WidgetRegistry.h"
#include "UI/HistoryTextField.h"
#include "WidgetWindows/TaskSearchBox.h"
#include "WidgetWindows/WidgetMarketIconLoader.h"
#include "WidgetWindows/WidgetMarketIconTile.h"
#include "WidgetWindows/WidgetMarketPanel.h"
#include "WidgetWindows/WidgetMarketRowView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void BM_MarketRefresh(benchmark::State &state)
{
    FakeBackend backend;
    CatalogRoutes catalog(backend);
    backend.start();
    QImage icon(128, 128, QImage::Format_RGB32);
    icon.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    backend.route("GET", "/icons/.*", [png](const FakeBackend::Request &) {
        FakeBackend::Response response;
        response.contentType = "image/png";
        response.body = png;
        return response;
    });
    const QUrl base = backend.baseUrl();
    WidgetMarketIconLoader::setAddressMapForTesting([base](const QUrl &url) {
        QUrl local = base;
        local.setPath(url.path());
        return local;
    });
    for (int i = 0; i < 200; ++i) {
        QJsonObject manifest = CatalogRoutes::sampleManifest(QStringLiteral("widget-%1").arg(i),
                                                             QStringLiteral("Widget number %1").arg(i));
        manifest["iconURL"] = QStringLiteral("https://cdn.example.com/icons/%1.png").arg(i % 20);
        catalog.publish(manifest);
    }

    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.json"));
    WidgetRegistry registry(defaults);
    WidgetCatalogClient::Configuration configuration;
    configuration.serviceBaseURL = base.toString();
    WidgetCatalogClient client(configuration);
    WidgetMarketPanel panel(client, registry);
    QWidget parent;
    parent.setGeometry(0, 0, 600, 600);
    panel.toggle(&parent);
    waitFor([&] { return !panel.isLoading(); });
    // The icons of the rows in view arrive once; from then on the tiles take them from the cache.
    const bool iconsArrived = waitFor([&] {
        for (WidgetMarketRowView *row : panel.rows())
            if (!row->iconTile()->showsIcon())
                return false;
        return !panel.rows().isEmpty();
    });
    if (!iconsArrived)
        state.SkipWithError("the icons did not arrive");

    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        // The keystroke, then one turn of the event loop: the old rows go, the new ones are polished and the
        // panel paints.
        panel.searchBox()->field()->setText(narrow ? QStringLiteral("Widget") : QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    state.counters["rows"] = double(panel.rows().size());
    WidgetMarketIconLoader::setAddressMapForTesting({});
    backend.stop();
}
BENCHMARK(BM_MarketRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
