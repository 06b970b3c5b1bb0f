#include "Platform/RegularFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Failure = RegularFile::Failure;
using Links = RegularFile::Links;

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile file(path("photo.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture bytes");
        file.close();
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.png")).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(path("photo.png"), path("link.png")));
        ASSERT_TRUE(QFile::link(path("fifo.png"), path("link-to-fifo.png")));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path("link-to-device.png")));
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(path("socket.png"));
        ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
        memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        ASSERT_EQ(::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    void TearDown() override
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    int m_socket = -1;
};

// Every row would hang a blocking open or read (the FIFO has no writer) or read something that is not a file.
TEST_F(RegularFileTest, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    const struct {
        const char *name;
        QString path;
        Links links;
        Failure failure;
        bool special; // a FIFO, socket or device: what the roads tell the user is no file
    } rows[] = {
        {"fifo", path("fifo.png"), Links::Follow, Failure::NotRegular, true},
        {"link to a fifo", path("link-to-fifo.png"), Links::Follow, Failure::NotRegular, true},
        {"device node", QStringLiteral("/dev/null"), Links::Follow, Failure::NotRegular, true},
        {"link to a device node", path("link-to-device.png"), Links::Follow, Failure::NotRegular, true},
        {"socket", path("socket.png"), Links::Follow, Failure::NotRegular, true},
        {"folder", m_dir.path(), Links::Follow, Failure::NotRegular, false},
        {"link when links are refused", path("link.png"), Links::Refuse, Failure::NotRegular, false},
        {"missing", path("missing.png"), Links::Follow, Failure::Missing, false},
        {"NUL inside", path("photo.png") + QChar(0) + QStringLiteral(".txt"), Links::Follow, Failure::InvalidPath,
         false},
        {"empty", QString(), Links::Follow, Failure::InvalidPath, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const RegularFile::Opened opened = RegularFile::open(row.path, row.links);
        EXPECT_FALSE(opened);
        EXPECT_EQ(opened.failure, row.failure);
        EXPECT_FALSE(RegularFile::read(row.path, 1024, row.links).ok());
        EXPECT_FALSE(RegularFile::isRegular(row.path, row.links));
        EXPECT_EQ(RegularFile::isSpecial(row.path, row.links), row.special);
    }
}

TEST_F(RegularFileTest, OpensRegularFilesAndLinksToThemForReading)
{
    for (const QString &name : {QStringLiteral("photo.png"), QStringLiteral("link.png")}) {
        SCOPED_TRACE(name.toStdString());
        RegularFile::Opened opened = RegularFile::open(path(name));
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened.size, 13);
        EXPECT_EQ(opened.file->readAll(), QByteArray("picture bytes"));
        EXPECT_TRUE(RegularFile::isRegular(path(name)));
        EXPECT_FALSE(RegularFile::isSpecial(path(name)));
    }
    EXPECT_TRUE(RegularFile::open(path("photo.png"), Links::Refuse));
    EXPECT_TRUE(RegularFile::isFolder(m_dir.path()));
    EXPECT_FALSE(RegularFile::isFolder(path("photo.png")));
}

TEST_F(RegularFileTest, ReadsWholeFilesUpToTheLimit)
{
    const RegularFile::Contents whole = RegularFile::read(path("photo.png"), 13);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.data, QByteArray("picture bytes"));
    const RegularFile::Contents tooLarge = RegularFile::read(path("photo.png"), 12);
    EXPECT_EQ(tooLarge.failure, Failure::TooLarge);
    EXPECT_TRUE(tooLarge.data.isEmpty());
}

} // namespace
