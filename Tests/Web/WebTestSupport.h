#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

class QWebEnginePage;

// Helpers of the tests that run a real WebEngine. Each such executable links WebTestSupport.cpp, whose
// prepareTestProcess() declares our page scheme before the QApplication exists (and lets the engine run as root).
namespace WebTest {

// Loads the URL and waits for the load to end; returns whether it succeeded.
bool load(QWebEnginePage *page, const QUrl &url, int timeoutMs = 15000);
// Runs a script in the world and waits for its result.
QVariant run(QWebEnginePage *page, const QString &script, quint32 worldId = 0, int timeoutMs = 5000);
// Waits until the script (in the main world) returns true.
bool waitForScript(QWebEnginePage *page, const QString &condition, int timeoutMs = 10000);

} // namespace WebTest
