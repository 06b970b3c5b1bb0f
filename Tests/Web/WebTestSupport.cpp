#include "WebTestSupport.h"

#include "Support/TestEnvironment.h"
#include "Web/WebPageScheme.h"

#include <QSignalSpy>
#include <QWebEnginePage>

#include <unistd.h>

void prepareTestProcess()
{
    // As in main(): the engine's sandbox refuses to start as root (containers, CI).
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebPageScheme::registerScheme();
}

bool WebTest::load(QWebEnginePage *page, const QUrl &url, int timeoutMs)
{
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    page->load(url);
    if (!finished.wait(timeoutMs))
        return false;
    return finished.last().first().toBool();
}

QVariant WebTest::run(QWebEnginePage *page, const QString &script, quint32 worldId, int timeoutMs)
{
    bool done = false;
    QVariant result;
    page->runJavaScript(script, worldId, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    TestEnvironment::waitFor([&] { return done; }, timeoutMs);
    return result;
}

bool WebTest::waitForScript(QWebEnginePage *page, const QString &condition, int timeoutMs)
{
    return TestEnvironment::waitFor([&] { return run(page, QStringLiteral("!!(") + condition + QLatin1Char(')')).toBool(); },
                                    timeoutMs);
}
