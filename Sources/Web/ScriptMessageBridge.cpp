#include "Web/ScriptMessageBridge.h"

#include "Core/Logger.h"
#include "Web/ScriptLiteral.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

// The object the page's shim calls; one per bridge.
class ScriptMessageEndpoint : public QObject {
    Q_OBJECT
public:
    explicit ScriptMessageEndpoint(ScriptMessageBridge *bridge)
        : QObject(bridge)
        , m_bridge(bridge)
    {
    }

    Q_INVOKABLE void post(const QString &name, const QString &json) { m_bridge->receive(name, json); }

private:
    ScriptMessageBridge *m_bridge;
};

namespace {
const QString endpointName = QStringLiteral("tobrelBridge");
const QString scriptName = QStringLiteral("tobrel-message-bridge");
} // namespace

ScriptMessageBridge::ScriptMessageBridge(QWebEnginePage *page, const QStringList &handlerNames, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_handlerNames(handlerNames)
    , m_channel(new QWebChannel(this))
{
    m_channel->registerObject(endpointName, new ScriptMessageEndpoint(this));
    page->setWebChannel(m_channel, QWebEngineScript::MainWorld);

    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channelScript.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(scriptName);
    script.setSourceCode(QString::fromUtf8(channelScript.readAll()) + QLatin1Char('\n') + shimSource(handlerNames));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
}

ScriptMessageBridge::~ScriptMessageBridge()
{
    if (m_page) {
        m_page->setWebChannel(nullptr);
        for (const QWebEngineScript &script : m_page->scripts().find(scriptName))
            m_page->scripts().remove(script);
    }
}

void ScriptMessageBridge::setExpectedUrl(const QUrl &url)
{
    m_expectedUrl = url;
}

void ScriptMessageBridge::receive(const QString &name, const QString &json)
{
    // WebEngine does not say which document called; the page's current address is checked instead, so a page
    // the view was sent to (a link, a redirect, a script's navigation) cannot speak for ours.
    const QUrl pageUrl = m_page ? m_page->url() : QUrl();
    const bool fromExpectedPage = m_page && !m_expectedUrl.isEmpty() && pageUrl == m_expectedUrl;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + json.toUtf8() + "]", &error);
    if (!fromExpectedPage || !m_handlerNames.contains(name) || error.error != QJsonParseError::NoError
        || document.array().size() != 1) {
        Logger::warning(QStringLiteral("Dropped a page message for handler %1").arg(Logger::redact(name)));
        Q_EMIT messageRejected(name, pageUrl);
        return;
    }
    Q_EMIT messageReceived(name, document.array().first());
}

QString ScriptMessageBridge::shimSource(const QStringList &handlerNames)
{
    return QStringLiteral(R"JS((function () {
  'use strict';
  var names = %1;
  var queue = [];
  var endpoint = null;
  function send(name, body) {
    var json;
    try { json = JSON.stringify(body === undefined ? null : body); } catch (e) { return; }
    if (json === undefined) json = 'null';
    if (endpoint) endpoint.post(name, json); else queue.push([name, json]);
  }
  var handlers = {};
  names.forEach(function (name) {
    handlers[name] = Object.freeze({ postMessage: function (body) { send(name, body); } });
  });
  window.webkit = Object.freeze({ messageHandlers: Object.freeze(handlers) });
  function connect() {
    if (endpoint || !window.qt || !qt.webChannelTransport) return false;
    new QWebChannel(qt.webChannelTransport, function (channel) {
      endpoint = channel.objects.%2;
      queue.splice(0).forEach(function (m) { endpoint.post(m[0], m[1]); });
    });
    return true;
  }
  if (!connect()) document.addEventListener('DOMContentLoaded', connect);
})();)JS")
        .arg(ScriptLiteral::json(QJsonArray::fromStringList(handlerNames)), endpointName);
}

#include "ScriptMessageBridge.moc"
