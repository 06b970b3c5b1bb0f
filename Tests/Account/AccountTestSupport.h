#pragma once

#include "Account/AuthManager.h"
#include "Account/SignInPresenter.h"
#include "Platform/Dispatch.h"
#include "Platform/SecretStore.h"
#include "Support/TestEnvironment.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <functional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A Secret Service in memory. `status` other than ok makes every call answer it (no service, a refusal);
// `onRemove` runs inside remove() before the item goes, so a test can hold a sign-out half-way.
class MemorySecretStore : public SecretStore {
public:
    Status lookup(const QString &service, const QString &account, QByteArray *secret, QString *errorText) override;
    Status store(const QString &service, const QString &account, const QString &label, const QByteArray &secret,
                 QString *errorText) override;
    Status remove(const QString &service, const QString &account, QString *errorText) override;

    void put(const QString &service, const QString &account, const QByteArray &secret);
    std::optional<QByteArray> item(const QString &service, const QString &account) const;
    int storeCount() const;
    void setStatus(Status status);
    void setOnStore(std::function<void()> hook);
    void setOnRemove(std::function<void()> hook);

private:
    mutable QMutex m_mutex;
    QMap<QPair<QString, QString>, QByteArray> m_items;
    Status m_status = Status::ok;
    int m_storeCount = 0;
    std::function<void()> m_onStore;
    std::function<void()> m_onRemove;
};

// Puts an "xdg-open" of its own first on PATH for its lifetime: it records each address it is asked to open and
// exits with `exitStatus`.
class AccountRoutes;

// What one completion delivered, and on which thread.
template <class T>
struct Outcome {
    std::optional<AuthResult<T>> result;
    std::atomic_int calls{0};
    std::atomic_bool onMainThread{false};

    AuthManager::Completion<T> handler()
    {
        return [this](const AuthResult<T> &r) {
            result = r;
            onMainThread = Dispatch::isMainThread();
            ++calls;
        };
    }
    bool wait(int timeoutMs = 5000) { return TestEnvironment::waitFor([this] { return calls > 0; }, timeoutMs); }
    bool succeeded() const { return result && result->isSuccess(); }
    QString errorText() const
    {
        return result && !result->isSuccess() ? result->error().localizedDescription() : QStringLiteral("<none>");
    }
};

// Lets queued main-thread work (notifications, sends) run.
void drainEvents();

// Signs in with the fake service's e-mail code; none when that failed.
std::optional<AuthSession> signInByEmail(AuthManager &account, const AccountRoutes &routes);

// The files under `root` whose bytes contain `needle`.
QStringList filesContaining(const QString &root, const QByteArray &needle);

class FakeBrowser {
public:
    explicit FakeBrowser(int exitStatus = 0);
    ~FakeBrowser();
    QStringList openedUrls() const;
    // Waits until `count` addresses were opened.
    bool waitForOpened(int count, int timeoutMs = 5000) const;

private:
    QTemporaryDir m_folder;
    QByteArray m_oldPath;
};

// Loads the backend's sign-in page as a browser would and answers where it sends the browser back to (the
// "Location" of its redirect); an empty URL when it does not redirect.
QUrl followSignInPage(const QUrl &page);

// Records what the account flows ask of the sign-in panel; installs itself as the panel while it lives.
class PresenterSpy : public SignInPresenter {
public:
    PresenterSpy();
    ~PresenterSpy() override;
    void finishSignIn() override { ++finished; }
    void showAuthError(const QString &message) override { errors.append(message); }
    void show(const QPointF &near) override { shownNear.append(near); }

    int finished = 0;
    QStringList errors;
    QList<QPointF> shownNear;
};

// A session record the tests store by hand.
QByteArray sessionJson(const QString &token, const QString &expiresAt, qint64 userId = 42);
