#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QWebChannel;
class QWebEnginePage;

// Gives one of our pages `window.webkit.messageHandlers.NAME.postMessage(value)` for the names its owner lists.
// Messages travel over a QWebChannel; the page-side shim queues them until the channel is up. A message is
// accepted only while the page shows exactly the URL its owner loaded (setExpectedUrl), only for a listed name and
// only with a body that is JSON; anything else is dropped and reported by messageRejected. Make one per page, after
// the page and before its first load. Main thread.
class ScriptMessageBridge : public QObject {
    Q_OBJECT
public:
    ScriptMessageBridge(QWebEnginePage *page, const QStringList &handlerNames, QObject *parent = nullptr);
    ~ScriptMessageBridge() override;

    // The one address whose page may post. An empty URL accepts nothing.
    void setExpectedUrl(const QUrl &url);
    QStringList handlerNames() const { return m_handlerNames; }

Q_SIGNALS:
    void messageReceived(const QString &name, const QJsonValue &body);
    void messageRejected(const QString &name, const QUrl &pageUrl);

private:
    friend class ScriptMessageEndpoint;
    void receive(const QString &name, const QString &json);
    static QString shimSource(const QStringList &handlerNames);

    QPointer<QWebEnginePage> m_page;
    QStringList m_handlerNames;
    QUrl m_expectedUrl;
    QWebChannel *m_channel = nullptr;
};
