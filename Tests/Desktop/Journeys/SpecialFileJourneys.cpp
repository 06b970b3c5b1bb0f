// Files that are no files: a FIFO, a socket and a link to /dev/zero, each named as every kind of file the program
// opens (.mp4 .mov .jpg .svg .pdf .md .txt). Opening one for reading waits for a writer or reads for ever; the video
// player did so on the main thread, and the program never answered again, not even SIGTERM. Given by a later
// launch's arguments and by the hotkey, each is told "not a regular file" at once beside the pointer, nothing of it
// opens, the next launch is answered within a second, and SIGTERM ends the program within 5 s with exit 0.

#include "Journey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <iostream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Journeys;

namespace {

const QStringList kExtensions = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("jpg"),
                                 QStringLiteral("svg"), QStringLiteral("pdf"), QStringLiteral("md"),
                                 QStringLiteral("txt")};

class SpecialFileJourney : public Journey {
protected:
    void SetUp() override
    {
        Journey::SetUp();
        QDir().mkpath(path(QStringLiteral("Specials")));
        for (const QString &extension : kExtensions) {
            const QString fifo = special(QStringLiteral("fifo"), extension);
            ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), special(QStringLiteral("zero"), extension)));
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(socket, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(special(QStringLiteral("socket"), extension));
            ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
            memcpy(address.sun_path, name.constData(), size_t(name.size()));
            ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(socket, 1), 0);
            m_sockets.append(socket);
        }
    }
    void TearDown() override
    {
        Journey::TearDown();
        for (int socket : std::as_const(m_sockets))
            ::close(socket);
    }

    QString special(const QString &kind, const QString &extension) const
    {
        return path(QStringLiteral("Specials/%1.%2").arg(kind, extension));
    }
    QStringList specials(const QString &extension) const
    {
        return {special(QStringLiteral("fifo"), extension), special(QStringLiteral("socket"), extension),
                special(QStringLiteral("zero"), extension)};
    }

    // The card beside the pointer that tells which of `files` are no regular files, read where a screen reader
    // reads it.
    std::optional<Accessible> waitForRefusal(const QStringList &files, int timeoutMs = 20000)
    {
        return waitForAccessible(
            [&](const Accessible &object) {
                if (!object.name.contains(QStringLiteral("not regular files")))
                    return false;
                for (const QString &file : files) {
                    if (!object.name.contains(QFileInfo(file).fileName()))
                        return false;
                }
                return true;
            },
            timeoutMs);
    }

    // No window of the program but the card and the tray's own.
    bool nothingOpened() const
    {
        for (const Window &window : windows()) {
            if (window.title == QStringLiteral("Image Inspect") || window.title == QStringLiteral("Video Inspect")
                || window.frame.width() == 720)
                return false;
        }
        return true;
    }

    QList<int> m_sockets;
};

} // namespace

// Each kind of file given to a later launch, and then in one selection by the hotkey.
TEST_F(SpecialFileJourney, PipesSocketsAndDevicesAreToldAndTheProgramAnswersOn)
{
    startTray();
    launch();
    const qint64 program = pid();
    qint64 slowest = 0;
    for (const QString &extension : kExtensions) {
        SCOPED_TRACE(extension.toStdString());
        const QStringList files = specials(extension);
        // Each launch is the next one after the files before: answered at once, the main thread waits on none.
        const auto [ms, code] = launchBeside(files);
        slowest = qMax(slowest, ms);
        EXPECT_EQ(code, 0) << "the launch with the ." << extension.toStdString() << " files was not answered" << logTail();
        EXPECT_LE(ms, 1000 * slowdown) << "the launch with the ." << extension.toStdString() << " files";
        const std::optional<Accessible> told = waitForRefusal(files);
        EXPECT_TRUE(told.has_value()) << describeAccessibles() << logTail();
        if (told && extension == kExtensions.first())
            screenshot(QStringLiteral("told-by-argument"), told->extents.adjusted(-40, -30, 40, 30));
        EXPECT_TRUE(nothingOpened()) << describeWindows();
        if (HasFailure())
            return;
    }

    QStringList lines;
    for (const QString &extension : kExtensions)
        lines += specials(extension);
    // The detection names the first 16 such paths it meets; the selection names 21.
    selectLinesInXterm(lines);
    pressHotkey();
    const std::optional<Accessible> told = waitForAccessible(
        [](const Accessible &object) { return object.name.startsWith(QStringLiteral("16 items are not regular files")); });
    ASSERT_TRUE(told.has_value()) << describeAccessibles() << logTail();
    screenshot(QStringLiteral("told-by-hotkey"), told->extents.adjusted(-40, -30, 40, 30));
    EXPECT_TRUE(nothingOpened()) << describeWindows();
    const auto [ms, code] = launchBeside({});
    EXPECT_EQ(code, 0);
    EXPECT_LE(ms, 1000 * slowdown) << "the next launch after the press";

    EXPECT_EQ(pid(), program);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(terminate(), 0) << logTail();
    EXPECT_LE(clock.elapsed(), 5000 * slowdown);
    std::cout << "special file journey: the slowest launch beside the program took " << qMax(slowest, ms) << " ms"
              << std::endl;
}
