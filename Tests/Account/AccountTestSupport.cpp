#include "Account/AccountTestSupport.h"

#include "FakeBackend/AccountRoutes.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

SecretStore::Status MemorySecretStore::lookup(const QString &service, const QString &account, QByteArray *secret,
                                              QString *errorText)
{
    QMutexLocker lock(&m_mutex);
    if (m_status != Status::ok) {
        if (errorText)
            *errorText = QStringLiteral("no secrets service");
        return m_status;
    }
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return Status::notFound;
    *secret = *it;
    return Status::ok;
}

SecretStore::Status MemorySecretStore::store(const QString &service, const QString &account, const QString &,
                                             const QByteArray &secret, QString *errorText)
{
    std::function<void()> hook;
    {
        QMutexLocker lock(&m_mutex);
        hook = m_onStore;
    }
    if (hook)
        hook();
    QMutexLocker lock(&m_mutex);
    ++m_storeCount;
    if (m_status != Status::ok) {
        if (errorText)
            *errorText = QStringLiteral("no secrets service");
        return m_status;
    }
    m_items.insert({service, account}, secret);
    return Status::ok;
}

SecretStore::Status MemorySecretStore::remove(const QString &service, const QString &account, QString *)
{
    std::function<void()> hook;
    {
        QMutexLocker lock(&m_mutex);
        hook = m_onRemove;
    }
    if (hook)
        hook();
    QMutexLocker lock(&m_mutex);
    if (m_status != Status::ok)
        return m_status;
    return m_items.remove({service, account}) ? Status::ok : Status::notFound;
}

void MemorySecretStore::put(const QString &service, const QString &account, const QByteArray &secret)
{
    QMutexLocker lock(&m_mutex);
    m_items.insert({service, account}, secret);
}

std::optional<QByteArray> MemorySecretStore::item(const QString &service, const QString &account) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

int MemorySecretStore::storeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_storeCount;
}

void MemorySecretStore::setStatus(Status status)
{
    QMutexLocker lock(&m_mutex);
    m_status = status;
}

void MemorySecretStore::setOnStore(std::function<void()> hook)
{
    QMutexLocker lock(&m_mutex);
    m_onStore = std::move(hook);
}

void MemorySecretStore::setOnRemove(std::function<void()> hook)
{
    QMutexLocker lock(&m_mutex);
    m_onRemove = std::move(hook);
}

FakeBrowser::FakeBrowser(int exitStatus)
    : m_oldPath(qgetenv("PATH"))
{
    const QString script = m_folder.filePath(QStringLiteral("xdg-open"));
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\nexit " +
               QByteArray::number(exitStatus) + "\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_oldPath);
}

FakeBrowser::~FakeBrowser()
{
    qputenv("PATH", m_oldPath);
}

QStringList FakeBrowser::openedUrls() const
{
    QFile file(m_folder.filePath(QStringLiteral("opened.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool FakeBrowser::waitForOpened(int count, int timeoutMs) const
{
    return TestEnvironment::waitFor([this, count] { return openedUrls().size() >= count; }, timeoutMs);
}

QUrl followSignInPage(const QUrl &page)
{
    QNetworkAccessManager network;
    QNetworkRequest request(page);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    TestEnvironment::waitFor([reply] { return reply->isFinished(); }, 5000);
    const QUrl location = QUrl(QString::fromUtf8(reply->rawHeader("Location")), QUrl::StrictMode);
    delete reply;
    return location;
}

PresenterSpy::PresenterSpy()
{
    SignInPresenter::setProvider([this] { return this; });
}

PresenterSpy::~PresenterSpy()
{
    SignInPresenter::setProvider({});
}

QByteArray sessionJson(const QString &token, const QString &expiresAt, qint64 userId)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("user"), AccountRoutes::sampleUser(userId)},
                                     {QStringLiteral("token"), token},
                                     {QStringLiteral("expires_at"), expiresAt}})
        .toJson(QJsonDocument::Compact);
}

void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

std::optional<AuthSession> signInByEmail(AuthManager &account, const AccountRoutes &routes)
{
    Outcome<AuthSession> outcome;
    account.verifyEmailCode(QStringLiteral("ada@example.com"), routes.emailCode(), outcome.handler());
    if (!outcome.wait() || !outcome.succeeded())
        return std::nullopt;
    return outcome.result->value();
}

QStringList filesContaining(const QString &root, const QByteArray &needle)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.size() > 64 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        if (file.readAll().contains(needle))
            found.append(file.fileName());
    }
    return found;
}
