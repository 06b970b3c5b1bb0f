#include "App/KeptEditsNotice.h"

#include "Core/Preferences.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct Posted {
    QString summary;
    QString body;
    QVariantMap userInfo;
    QList<DesktopNotifications::Action> actions;
};

class KeptEditsNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::shared().setToldKeptEdits({});
        folder = TestEnvironment::makeFolder(QStringLiteral("Unsaved Edits"));
        notice = std::make_unique<KeptEditsNotice>(
            [this](const QString &summary, const QString &body, const QVariantMap &userInfo,
                   const QList<DesktopNotifications::Action> &actions) -> quint32 {
                if (!serverRunning)
                    return 0;
                posted.append({summary, body, userInfo, actions});
                return quint32(posted.size());
            },
            [this](const QString &path) { opened.append(path); },
            [this](const QString &path) { revealed.append(path); });
    }

    QString keep(const QString &name)
    {
        return TestEnvironment::writeFile(QDir(folder).filePath(name), "edited text\n");
    }
    // Tells of the copies there now and waits for the answer.
    void tell()
    {
        QSignalSpy checked(notice.get(), &KeptEditsNotice::checked);
        notice->tellNewCopies(folder);
        ASSERT_TRUE(checked.wait(5000));
    }
    QVariantMap click(const Posted &notification, const QString &action = {})
    {
        QVariantMap userInfo = notification.userInfo;
        if (!action.isEmpty())
            userInfo.insert(DesktopNotifications::actionKey, action);
        return userInfo;
    }

    QString folder;
    bool serverRunning = true;
    std::unique_ptr<KeptEditsNotice> notice;
    QList<Posted> posted;
    QStringList opened;
    QStringList revealed;
};

} // namespace

// A copy the session's end kept is named once, at the next start: its click opens it, its other button shows it in
// the folder; a later start says nothing more of it.
TEST_F(KeptEditsNoticeTest, NamesEachKeptCopyOnceAndOpensIt)
{
    const QString copy = keep(QStringLiteral("2026-12-17 06.40.01 plan.txt"));
    keep(QStringLiteral(".hidden"));
    tell();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().summary, QStringLiteral("Unsaved edits kept"));
    EXPECT_EQ(posted.first().body, QStringLiteral("Edits not saved when the last session ended were kept as "
                                                  "“2026-12-17 06.40.01 plan.txt” in the Unsaved Edits folder."));
    ASSERT_EQ(posted.first().actions.size(), 2);
    EXPECT_EQ(posted.first().actions.at(0).label, QStringLiteral("Open"));
    EXPECT_EQ(posted.first().actions.at(1).label, QStringLiteral("Show in Files"));

    EXPECT_TRUE(notice->handleClick(click(posted.first())));
    EXPECT_EQ(opened, QStringList{copy});
    EXPECT_TRUE(notice->handleClick(click(posted.first(), KeptEditsNotice::openAction)));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(notice->handleClick(click(posted.first(), KeptEditsNotice::revealAction)));
    EXPECT_EQ(revealed, QStringList{copy});

    tell();
    EXPECT_EQ(posted.size(), 1) << "told twice";
    // Only the new one of two.
    keep(QStringLiteral("2026-12-18 09.00.00 notes.md"));
    tell();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_TRUE(posted.last().body.contains(QStringLiteral("notes.md")));
    EXPECT_FALSE(notice->handleClick({{QStringLiteral("kind"), QStringLiteral("hotkeyRefused")}}));
}

// With no notification server the copies are not counted as told: the next start tells them.
TEST_F(KeptEditsNoticeTest, ACopyNoServerTookIsToldAtTheNextStart)
{
    keep(QStringLiteral("2026-12-17 06.40.01 plan.txt"));
    serverRunning = false;
    tell();
    EXPECT_TRUE(Preferences::shared().toldKeptEdits().isEmpty());
    serverRunning = true;
    tell();
    EXPECT_EQ(posted.size(), 1);
}

// Many copies: the first few one by one, the rest named together with the folder to show; a removed copy is
// forgotten, a removed one clicked shows the folder, and a path outside the folder is never opened.
TEST_F(KeptEditsNoticeTest, ManyCopiesAreNamedTogetherAndOnlyTheFolderIsReached)
{
    QStringList copies;
    for (int i = 0; i < KeptEditsNotice::singlyTold + 2; ++i)
        copies << keep(QStringLiteral("2026-12-17 06.40.0%1 part%1.txt").arg(i));
    tell();
    ASSERT_EQ(posted.size(), KeptEditsNotice::singlyTold + 1);
    const Posted rest = posted.last();
    EXPECT_TRUE(rest.body.startsWith(QStringLiteral("2 more copies")));
    EXPECT_TRUE(rest.body.contains(QStringLiteral("part3.txt")));
    EXPECT_TRUE(rest.body.contains(QStringLiteral("part4.txt")));
    EXPECT_TRUE(notice->handleClick(click(rest)));
    EXPECT_EQ(revealed, QStringList{QDir::cleanPath(folder)});
    EXPECT_EQ(Preferences::shared().toldKeptEdits().size(), copies.size());

    QFile::remove(copies.first());
    EXPECT_TRUE(notice->handleClick(click(posted.first())));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(revealed.last(), QDir::cleanPath(folder));
    tell();
    EXPECT_EQ(Preferences::shared().toldKeptEdits().size(), copies.size() - 1);

    const QString outside =
        TestEnvironment::writeFile(QFileInfo(folder).absolutePath() + QStringLiteral("/elsewhere/plan.txt"), "x");
    for (const QString &path : {outside, QDir(folder).filePath(QStringLiteral("../elsewhere/plan.txt"))}) {
        Posted forged = posted.at(1);
        forged.userInfo.insert(KeptEditsNotice::pathKey, path);
        EXPECT_TRUE(notice->handleClick(click(forged)));
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(revealed.size(), 2);
}
