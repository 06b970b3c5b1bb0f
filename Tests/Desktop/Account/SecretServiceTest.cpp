#include "Account/AccountTestSupport.h"
#include "Account/AuthManager.h"
#include "Core/Logger.h"
#include "FakeBackend/AccountRoutes.h"
#include "FakeBackend/FakeBackend.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using Status = SecretStore::Status;
const QString kTestService = QStringLiteral("com.tobrel.test");
const QString kFarFuture = QStringLiteral("2099-01-01T00:00:00Z");

// The folders whose files could hold a secret: this test's home, and the desktop session's home, where the keyring
// daemon keeps its files. The test's main() moved HOME into a tree of its own; /proc/self/environ still shows
// the environment the program was started with.
QStringList foldersToSearch()
{
    QStringList folders{TestEnvironment::home()};
    QFile environ(QStringLiteral("/proc/self/environ"));
    if (environ.open(QIODevice::ReadOnly)) {
        for (const QByteArray &entry : environ.readAll().split('\0')) {
            if (entry.startsWith("HOME=")) {
                const QString sessionHome = QFile::decodeName(entry.mid(5));
                if (sessionHome != TestEnvironment::home() && QDir(sessionHome).exists())
                    folders.append(sessionHome);
            }
        }
    }
    return folders;
}

QStringList filesAnywhereContaining(const QString &needle)
{
    QStringList found;
    for (const QString &folder : foldersToSearch())
        found += filesContaining(folder, needle.toUtf8());
    return found;
}

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TOBREL_DESKTOP_SESSION"))
            GTEST_SKIP() << "needs the desktop session's keyring (tools/desktop-session)";
        ASSERT_TRUE(backend.start());
        SecretStore::system().remove(AuthManager::keychainService, AuthManager::sessionKey);
    }

    void TearDown() override
    {
        SecretStore::system().remove(AuthManager::keychainService, AuthManager::sessionKey);
    }

    FakeBackend backend;
    AccountRoutes routes{backend};
};

} // namespace

TEST_F(SecretServiceTest, StoresReplacesAndRemovesOneItem)
{
    SecretStore &store = SecretStore::system();
    QByteArray secret;
    QString error;
    EXPECT_EQ(store.lookup(kTestService, QStringLiteral("item"), &secret, &error), Status::notFound)
        << error.toStdString();
    ASSERT_EQ(store.store(kTestService, QStringLiteral("item"), QStringLiteral("Tobrel test"), "first", &error),
              Status::ok)
        << error.toStdString();
    ASSERT_EQ(store.store(kTestService, QStringLiteral("other"), QStringLiteral("Tobrel test"), "untouched"),
              Status::ok);
    ASSERT_EQ(store.store(kTestService, QStringLiteral("item"), QStringLiteral("Tobrel test"), "second"), Status::ok);
    ASSERT_EQ(store.lookup(kTestService, QStringLiteral("item"), &secret), Status::ok);
    EXPECT_EQ(secret, "second");

    EXPECT_EQ(store.remove(kTestService, QStringLiteral("item")), Status::ok);
    EXPECT_EQ(store.remove(kTestService, QStringLiteral("item")), Status::notFound);
    EXPECT_EQ(store.lookup(kTestService, QStringLiteral("item"), &secret), Status::notFound);
    ASSERT_EQ(store.lookup(kTestService, QStringLiteral("other"), &secret), Status::ok);
    EXPECT_EQ(secret, "untouched");
    store.remove(kTestService, QStringLiteral("other"));
}

TEST_F(SecretServiceTest, SessionSurvivesARestartOfTheStore)
{
    UserDefaults defaults(TestEnvironment::makeFolder(QStringLiteral("restart")) + QStringLiteral("/defaults.json"));
    std::optional<AuthSession> session;
    {
        AuthManager first(backend.baseUrl(), SecretStore::system(), defaults);
        session = signInByEmail(first, routes);
        ASSERT_TRUE(session);
        EXPECT_FALSE(first.isSessionKeptInMemoryOnly());
    }
    AuthManager second(backend.baseUrl(), SecretStore::system(), defaults);
    ASSERT_TRUE(second.currentSession());
    EXPECT_EQ(*second.currentSession(), *session);
    // Kept by the keyring, encrypted: the token is in no file in the clear, the keyring's own included.
    ASSERT_EQ(foldersToSearch().size(), 2);
    EXPECT_TRUE(QFile::exists(foldersToSearch().value(1) + QStringLiteral("/.local/share/keyrings/login.keyring")));
    EXPECT_EQ(filesAnywhereContaining(session->token), QStringList());

    second.signOut();
    QByteArray secret;
    EXPECT_EQ(SecretStore::system().lookup(AuthManager::keychainService, AuthManager::sessionKey, &secret),
              Status::notFound);
    EXPECT_FALSE(AuthManager(backend.baseUrl(), SecretStore::system(), defaults).currentSession());
}

TEST_F(SecretServiceTest, LegacySessionMovesIntoTheKeyringAndLeavesTheSettings)
{
    UserDefaults defaults(TestEnvironment::makeFolder(QStringLiteral("legacy")) + QStringLiteral("/defaults.json"));
    defaults.setValue(AuthManager::sessionKey, sessionJson(QStringLiteral("legacy-desktop-token"), kFarFuture));
    defaults.synchronize();
    {
        AuthManager account(backend.baseUrl(), SecretStore::system(), defaults);
        EXPECT_EQ(account.currentSession()->token, QStringLiteral("legacy-desktop-token"));
    }
    QByteArray secret;
    ASSERT_EQ(SecretStore::system().lookup(AuthManager::keychainService, AuthManager::sessionKey, &secret),
              Status::ok);
    EXPECT_EQ(AuthSession::fromJsonData(secret)->token, QStringLiteral("legacy-desktop-token"));
    EXPECT_FALSE(UserDefaults(defaults.filePath()).hasStoredValue(AuthManager::sessionKey));
    EXPECT_EQ(filesAnywhereContaining(QStringLiteral("legacy-desktop-token")), QStringList());
    // A second start finds it in the keyring.
    EXPECT_EQ(AuthManager(backend.baseUrl(), SecretStore::system(), defaults).currentSession()->token,
              QStringLiteral("legacy-desktop-token"));
}

// Without a Secret Service: a child run of this program on a private session bus on which nothing offers one
// (no activatable services at all), so the real libsecret path meets the failure.
TEST(NoSecretService, SessionStaysInMemoryAndNothingIsWrittenToDisk)
{
    if (!qEnvironmentVariableIsEmpty("TOBREL_NO_SECRETS_CHILD"))
        GTEST_SKIP() << "the parent's part";
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" +
               QFile::encodeName(folder.path()) +
               "</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    file.close();

    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted(5000));
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("TOBREL_NO_SECRETS_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=NoSecretServiceChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    bus.terminate();
    bus.waitForFinished(5000);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test.")) && !output.contains(QStringLiteral("SKIPPED")))
        << output.toStdString();
}

TEST(NoSecretServiceChild, KeepsTheSessionForTheRunOnly)
{
    if (qEnvironmentVariableIsEmpty("TOBREL_NO_SECRETS_CHILD"))
        GTEST_SKIP() << "runs as a child of NoSecretService";
    QByteArray secret;
    QString error;
    EXPECT_EQ(SecretStore::system().lookup(kTestService, QStringLiteral("item"), &secret, &error), Status::unavailable)
        << error.toStdString();
    EXPECT_EQ(SecretStore::system().store(kTestService, QStringLiteral("item"), QStringLiteral("t"), "x"),
              Status::unavailable);

    FakeBackend backend;
    AccountRoutes routes(backend);
    ASSERT_TRUE(backend.start());
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(AuthManager::sessionKey, sessionJson(QStringLiteral("legacy-without-keyring"), kFarFuture));
    defaults.synchronize();

    AuthManager account(backend.baseUrl(), SecretStore::system(), defaults);
    EXPECT_TRUE(account.isSessionKeptInMemoryOnly());
    ASSERT_TRUE(account.currentSession());
    EXPECT_EQ(account.currentSession()->token, QStringLiteral("legacy-without-keyring"));
    EXPECT_FALSE(UserDefaults(defaults.filePath()).hasStoredValue(AuthManager::sessionKey));

    const std::optional<AuthSession> session = signInByEmail(account, routes);
    ASSERT_TRUE(session);
    EXPECT_EQ(account.currentSession()->token, session->token);

    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Could not save the account session to Keychain."));
    for (const QString &token : {QStringLiteral("legacy-without-keyring"), session->token})
        EXPECT_EQ(filesContaining(TestEnvironment::home(), token.toUtf8()), QStringList()) << token.toStdString();
    EXPECT_FALSE(QDir(TestEnvironment::home() + QStringLiteral("/.local/share/keyrings")).exists());
}
