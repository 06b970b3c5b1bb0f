#include "Media/ImageDecoder.h"
#include "Media/PictureHelper.h"
#include "Media/PictureProtocol.h"
#include "Media/SvgDrawing.h"
#include "Platform/BoundedHelperPool.h"

#include "MediaFixtures.h"
#include "Support/EverydayPictures.h"
#include "Support/HostilePictures.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <ctime>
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
    // A sanitized helper may run out of its processor time before it reaches the chain's limit: refused for its cost.
    const PictureHelper::Refusal backward = PictureHelper::drawSvg(HostilePictures::useChainBackward(50000), 512).refusal;
    EXPECT_TRUE(backward == PictureHelper::Refusal::tooComplex
        || (TestEnvironment::sanitizedBuild && backward == PictureHelper::Refusal::overBudget))
        << int(backward) << " " << PictureHelper::pool().lastStartFailure().toStdString();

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

namespace {

// Points the program at another helper for the length of a test, with no warm helper left of the real one.
class HelperProgram {
public:
    explicit HelperProgram(const QString &path)
        : m_was(qgetenv("TOBREL_PICTURE_HELPER"))
    {
        qputenv("TOBREL_PICTURE_HELPER", QFile::encodeName(path));
        PictureHelper::pool().stopIdle();
    }
    ~HelperProgram()
    {
        qputenv("TOBREL_PICTURE_HELPER", m_was);
        PictureHelper::pool().stopIdle();
    }

private:
    QByteArray m_was;
};

// A helper that is killed (SIGKILL, as the out-of-memory killer or a user ends it) once it has a request, the first
// `deaths` times it starts, and runs the real helper after that.
QString helperKilledAtFirst(int deaths)
{
    const QString folder = MediaFixtures::folder() + QStringLiteral("/killed");
    QDir().mkpath(folder);
    const QString script = folder + QStringLiteral("/tobrel-picture");
    const QByteArray real = QFile::encodeName(PictureHelper::executable());
    QFile file(script);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\ncount=$(cat '" + QFile::encodeName(folder) + "/deaths' 2>/dev/null || echo 0)\n"
               "if [ \"$count\" -lt " + QByteArray::number(deaths) + " ]; then\n"
               "  echo $((count + 1)) > '" + QFile::encodeName(folder) + "/deaths'\n"
               "  head -c 1 > /dev/null\n  kill -9 $$\nfi\nexec '" + real + "' \"$@\"\n");
    file.close();
    QFile::remove(folder + QStringLiteral("/deaths"));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script;
}

} // namespace

// A helper killed from outside while it draws says nothing of the picture: the job is tried once more, and a
// picture whose helper died twice is not remembered as refused.
TEST(PictureHelperTest, AHelperKilledFromOutsideIsTriedOnceMore)
{
    const QByteArray picture = EverydayPictures::linkedDiagram();
    {
        const HelperProgram once(helperKilledAtFirst(1));
        const PictureHelper::Drawing drawing = PictureHelper::drawSvg(picture, 480, PictureHelper::Purpose::opened);
        EXPECT_TRUE(drawing.ok()) << int(drawing.refusal);
    }
    const QByteArray other = EverydayPictures::chartWithEmbeddedPlot();
    {
        const HelperProgram always(helperKilledAtFirst(2));
        EXPECT_EQ(PictureHelper::drawSvg(other, 400).refusal, PictureHelper::Refusal::helperFailed);
    }
    EXPECT_TRUE(PictureHelper::drawSvg(other, 400).ok()) << "not remembered as refused";
}

// The picture a user opened comes with its preview from one reading: the preview first, at most its side, then the
// whole, in one job. A picture refused while it is read gives no preview; one whose helper was killed before it
// answered is read again, and its preview still comes once.
TEST(PictureHelperTest, AnOpenedPictureAndItsPreviewComeFromOneReading)
{
    const QByteArray map = EverydayPictures::honestMap(200);
    QList<QImage> previews;
    const auto keep = [&previews](const QImage &image) { previews.append(image); };

    const int jobs = PictureHelper::pool().jobs();
    const PictureHelper::Drawing whole = PictureHelper::drawSvgWithPreview(map, 4096, 800, keep);
    ASSERT_TRUE(whole.ok()) << int(whole.refusal);
    EXPECT_EQ(whole.image.size(), QSize(2000, 1400));
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews.first().size(), QSize(800, 560));
    EXPECT_EQ(PictureHelper::pool().jobs() - jobs, 1);
    // No larger than its preview: drawn once, the same picture twice.
    previews.clear();
    EXPECT_EQ(PictureHelper::drawSvgWithPreview(kPlain, 4096, 800, keep).image.size(), QSize(120, 80));
    EXPECT_EQ(previews.size(), 1);

    previews.clear();
    EXPECT_EQ(PictureHelper::drawSvgWithPreview(HostilePictures::useChainForward(300), 4096, 800, keep).refusal,
        PictureHelper::Refusal::tooComplex);
    EXPECT_TRUE(previews.isEmpty());

    const HelperProgram once(helperKilledAtFirst(1));
    EXPECT_TRUE(PictureHelper::drawSvgWithPreview(EverydayPictures::linkedDiagram(), 4096, 200, keep).ok());
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews.first().size(), QSize(200, 100));
}

// A picture that cannot be drawn says why, for the window to say in words; that memory is of the file as it was.
TEST(PictureHelperTest, TheDecoderSaysWhyADrawingIsNotShown)
{
    const QString path = MediaFixtures::write(QStringLiteral("why.svg"), HostilePictures::useChainForward(200));
    EXPECT_FALSE(ImageDecoder::decodeSingle(Source::file(path), 256));
    EXPECT_EQ(ImageDecoder::drawingRefusal(path), PictureHelper::Refusal::tooComplex);
    // The file changed: what was said of it no longer holds, and the new picture is drawn.
    MediaFixtures::write(QStringLiteral("why.svg"), kPlain);
    EXPECT_EQ(ImageDecoder::drawingRefusal(path), std::nullopt);
    EXPECT_TRUE(ImageDecoder::decodeSingle(Source::file(path), 256));
    EXPECT_EQ(ImageDecoder::drawingRefusal(path), std::nullopt);

    {
        const HelperProgram missing(QStringLiteral("/nonexistent/tobrel-picture"));
        EXPECT_FALSE(ImageDecoder::decodeSingle(Source::file(path), 128));
        EXPECT_EQ(ImageDecoder::drawingRefusal(path), PictureHelper::Refusal::helperMissing);
    }
    EXPECT_TRUE(ImageDecoder::decodeSingle(Source::file(path), 128)) << "a missing helper is not remembered";

    // Past the bytes a picture may have: never read, and said so (the window adds the sizes).
    const QString huge = MediaFixtures::write(QStringLiteral("huge.svg"), kPlain);
    {
        QFile file(huge);
        ASSERT_TRUE(file.resize(qint64(PictureProtocol::maxBytes) + 1)); // a sparse tail: nothing is written
    }
    EXPECT_FALSE(ImageDecoder::decodeSingle(Source::file(huge), std::nullopt));
    EXPECT_EQ(ImageDecoder::drawingRefusal(huge), PictureHelper::Refusal::tooLarge);

    // Drawn without a picture inside it whose format is not drawn: the drawing is shown, and carries the word.
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString avifPath = MediaFixtures::folder() + QStringLiteral("/inside.avif");
    ASSERT_TRUE(MediaFixtures::writeAvif(avifPath, green)) << "no AV1 encoder here";
    QFile avif(avifPath);
    ASSERT_TRUE(avif.open(QIODevice::ReadOnly));
    const QString holding = MediaFixtures::write(QStringLiteral("holding-avif.svg"),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\"><rect width=\"120\" height=\"80\" "
        "fill=\"#3060c0\"/><image width=\"60\" height=\"40\" href=\"data:image/avif;base64,"
            + avif.readAll().toBase64() + "\"/></svg>");
    for (const std::optional<int> side : {std::optional<int>(64), std::optional<int>()}) {
        const std::optional<QImage> drawn = ImageDecoder::decodeSingle(Source::file(holding), side);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->pixelColor(drawn->width() - 2, drawn->height() - 2), QColor(0x30, 0x60, 0xc0));
        EXPECT_FALSE(drawn->text(QString::fromLatin1(PictureHelper::leftOutFormatKey)).isEmpty());
    }
    EXPECT_TRUE(PictureHelper::drawSvg(kPlain, 64).image.text(QString::fromLatin1(PictureHelper::leftOutFormatKey))
                    .isEmpty());
}

// The picture a user opened gets the long budget, whatever a tile of it was refused. The drawing is a glazed sheet
// with as many washes as it takes for its drawing, measured here as the helper draws it (the process's processor
// time: the painter spreads its fills over Qt's threads), to cost more than 2.5 s: past the short budget on any
// machine, and well within the long one.
TEST(PictureHelperTest, AnOpenedPictureGetsTheLongBudget)
{
    const auto processMs = [] {
        timespec now {};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    QByteArray sheet;
    qint64 costMs = 0;
    for (int layers = 500; layers <= 40000 && costMs < 2500; layers = layers * 3 / 2) {
        sheet = EverydayPictures::glazedSheet(layers);
        const qint64 start = processMs();
        ASSERT_TRUE(SvgDrawing::draw(sheet, 4096, 600000).ok());
        costMs = processMs() - start;
    }
    ASSERT_GE(costMs, 2500) << "no glazed sheet here costs more than the short budget";
    ASSERT_GT(costMs, PictureHelper::drawingBudgetMilliseconds);
    EXPECT_EQ(PictureHelper::drawSvg(sheet, 4096).refusal, PictureHelper::Refusal::overBudget)
        << "drawn within the short budget after " << costMs << " ms here: the test would prove nothing";

    const QString path = MediaFixtures::write(QStringLiteral("glazes.svg"), sheet);
    ImageDecoder::decodeSingle(Source::file(path), 800); // a tile: within its short budget or refused
    const std::optional<QImage> opened = ImageDecoder::decodeSingle(Source::file(path), std::nullopt);
    ASSERT_TRUE(opened) << "refused: " << int(ImageDecoder::drawingRefusal(path).value_or(PictureHelper::Refusal::none))
                        << " after " << costMs << " ms here";
    EXPECT_EQ(opened->size(), QSize(1600, 1200));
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
