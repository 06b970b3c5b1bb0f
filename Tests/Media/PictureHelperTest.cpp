#include "Media/ImageDecoder.h"
#include "Media/PictureHelper.h"
#include "Media/PictureProtocol.h"
#include "Media/SvgDrawing.h"
#include "Platform/BoundedHelperPool.h"

#include "MediaFixtures.h"
#include "Support/HostilePictures.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <thread>

using Source = ImageDecoder::Source;

namespace {

const QByteArray kPlain = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\">"
                          "<rect width=\"120\" height=\"80\" fill=\"#3060c0\"/>"
                          "<circle cx=\"60\" cy=\"40\" r=\"30\" fill=\"#f0a020\"/></svg>";

// The state letter of a process, from its /proc stat line ("R", "S", "Z"…).
QByteArray readProcessState(const QString &stat)
{
    QFile file(stat);
    if (!file.open(QIODevice::ReadOnly))
        return "Z";
    const QByteArray line = file.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 ? QByteArray() : line.mid(close + 2, 1);
}

} // namespace

// Every road of the decoder draws an SVG in the helper, as the drawing would be made here, at the size it asks for.
TEST(PictureHelperTest, EveryDecoderRoadDrawsAnSvgInTheHelper)
{
    const QString path = MediaFixtures::write(QStringLiteral("shapes.svg"), kPlain);
    const QImage expected = SvgDrawing::draw(kPlain).image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(expected.isNull());

    const std::optional<QImage> single = ImageDecoder::decodeSingle(Source::file(path), std::nullopt);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    EXPECT_EQ(ImageDecoder::decodeWhole(Source::bytes(kPlain))->size(), QSize(120, 80));
    EXPECT_EQ(ImageDecoder::decodeSingle(Source::file(path), 60)->size(), QSize(60, 40));
    EXPECT_EQ(ImageDecoder::thumbnail(path, 30)->size(), QSize(30, 20));
    // Whatever the file is called: the reader goes by its bytes.
    const QString named = MediaFixtures::write(QStringLiteral("shapes-without-suffix"), kPlain);
    EXPECT_EQ(ImageDecoder::decodeWhole(Source::file(named))->size(), QSize(120, 80));
    EXPECT_EQ(ImageDecoder::technicalMetadata(path).hasAlpha, true);

    // One helper, kept warm between jobs.
    const int starts = PictureHelper::pool().starts();
    ASSERT_TRUE(PictureHelper::drawSvg(kPlain, 50).ok());
    EXPECT_EQ(PictureHelper::pool().starts(), starts);
    EXPECT_EQ(PictureHelper::pool().idleProcessIds().size(), 1);
}

// The shapes that crashed or held the program cost it nothing: the long chain is refused before drawing, a shape
// the drawing cannot stop midway ends its helper at the bound, and the next picture is drawn by a new helper.
TEST(PictureHelperTest, HostileShapesCostOnlyTheirHelper)
{
    const QString chain
        = MediaFixtures::write(QStringLiteral("chain.svg"), HostilePictures::useChainForward(99990));
    EXPECT_FALSE(ImageDecoder::decodeSingle(Source::file(chain), 800));
    EXPECT_FALSE(ImageDecoder::decodeWhole(Source::file(chain)));
    EXPECT_FALSE(ImageDecoder::thumbnail(chain, 256));
    EXPECT_EQ(PictureHelper::drawSvg(HostilePictures::useChainBackward(50000), 512).refusal,
        PictureHelper::Refusal::tooComplex)
        << PictureHelper::pool().lastStartFailure().toStdString();

    // One element of half a million attributes: the XML reader takes minutes over it, and cannot be interrupted.
    ASSERT_TRUE(PictureHelper::drawSvg(kPlain, 90).ok());
    ASSERT_EQ(PictureHelper::pool().idleProcessIds().size(), 1);
    const int starts = PictureHelper::pool().starts();
    const QByteArray attributes = HostilePictures::manyAttributes(500000);
    EXPECT_EQ(PictureHelper::drawSvg(attributes, 512).refusal, PictureHelper::Refusal::tooComplex);
    EXPECT_TRUE(PictureHelper::pool().idleProcessIds().isEmpty()) << "the helper that passed its bound was ended";
    // Asked again (the whole after the preview), it is refused without another helper's time.
    EXPECT_EQ(PictureHelper::drawSvg(attributes, 512).refusal, PictureHelper::Refusal::tooComplex);
    EXPECT_EQ(PictureHelper::pool().starts(), starts);

    EXPECT_TRUE(PictureHelper::drawSvg(kPlain, 100).ok());
    EXPECT_EQ(PictureHelper::pool().starts(), starts + 1);
}

// A warm helper that died while it waited (killed from outside) is replaced for the next job.
TEST(PictureHelperTest, AHelperThatDiesIsReplaced)
{
    ASSERT_TRUE(PictureHelper::drawSvg(kPlain, 40).ok());
    const QList<qint64> idle = PictureHelper::pool().idleProcessIds();
    ASSERT_EQ(idle.size(), 1);
    const int starts = PictureHelper::pool().starts();
    ::kill(pid_t(idle.first()), SIGKILL);
    const QString stat = QStringLiteral("/proc/%1/stat").arg(idle.first());
    for (int tries = 0; tries < 500 && !readProcessState(stat).startsWith('Z'); ++tries)
        QThread::msleep(10);
    EXPECT_TRUE(PictureHelper::drawSvg(kPlain, 41).ok());
    EXPECT_EQ(PictureHelper::pool().starts(), starts + 1);
}

// The program's end breaks off a drawing that would run for minutes, at once, and takes no job after it; nothing of
// the helper is left.
TEST(PictureHelperTest, TheEndBreaksOffADrawingAtOnce)
{
    BoundedHelperPool::Bounds bounds;
    bounds.processorMilliseconds = 120000;
    bounds.wallMilliseconds = 120000;
    BoundedHelperPool pool(&PictureHelper::executable, bounds);
    const QByteArray attributes = HostilePictures::manyAttributes(500000);
    std::optional<BoundedHelperPool::Outcome> outcome;
    std::thread job([&] {
        outcome = pool.run([&](int socket, BoundedHelperPool::Clock::time_point deadline) {
            PictureProtocol::RequestHeader request;
            request.kind = PictureProtocol::svg;
            request.largestSide = 512;
            request.budgetMilliseconds = 120000;
            request.length = quint64(attributes.size());
            if (!BoundedHelperPool::send(socket, &request, sizeof request, deadline)
                || !BoundedHelperPool::send(socket, attributes.constData(), size_t(attributes.size()), deadline))
                return false;
            PictureProtocol::AnswerHeader answer;
            return BoundedHelperPool::receive(socket, &answer, sizeof answer, deadline);
        });
    });
    // The helper has the whole picture and works on it.
    ASSERT_TRUE([&] {
        for (int tries = 0; tries < 3000 && pool.starts() == 0; ++tries)
            QThread::msleep(10);
        QThread::msleep(300);
        return pool.starts() == 1;
    }()) << pool.lastStartFailure().toStdString();
    QElapsedTimer clock;
    clock.start();
    pool.end();
    job.join();
    EXPECT_LT(clock.elapsed(), 10000) << "the drawing ran on to a bound";
    EXPECT_EQ(outcome, BoundedHelperPool::Outcome::noHelper);
    EXPECT_EQ(pool.lastStartFailure(), QStringLiteral("the program is ending"));
    EXPECT_TRUE(pool.idleProcessIds().isEmpty());
    EXPECT_EQ(pool.run([](int, BoundedHelperPool::Clock::time_point) { return true; }),
              BoundedHelperPool::Outcome::noHelper);
    EXPECT_EQ(pool.starts(), 1);
}
