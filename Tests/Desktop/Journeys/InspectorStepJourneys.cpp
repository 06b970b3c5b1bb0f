// The inspector with many items and with a document among them, and the windows a capture opens: a selection
// naming more pictures than one request opens says how many of how many are shown; a README shown in the inspector
// follows its relative link as the content panel does; a crop captured in the video window opens in a window of
// its own.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace Journeys;

namespace {

const QString kInspector = QStringLiteral("Image Inspect");

class InspectorStepJourney : public Journey {
protected:
    void TearDown() override
    {
        if (m_wideXterm.state() != QProcess::NotRunning) {
            m_wideXterm.kill();
            m_wideXterm.waitForFinished(5000);
        }
        Journey::TearDown();
    }

    // Shows `text` (one line of some two thousand characters) wrapped in a wide xterm with a small font, so every
    // row of it stays on the screen, gives the xterm the focus and selects the text by a drag from its first
    // character to the end of its last row, as a user selects a long wrapped line; waits until the PRIMARY
    // selection holds it.
    void selectLongLineInXterm(const QString &text)
    {
        const QString file = home() + QStringLiteral("/.cache/journey-long-selection.txt");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(text.toUtf8() + '\n') > 0);
        out.close();
        const QString title = QStringLiteral("journey-wide-xterm-%1").arg(QCoreApplication::applicationPid());
        m_wideXterm.setProcessChannelMode(QProcess::ForwardedChannels);
        m_wideXterm.start(QStringLiteral("xterm"),
                          {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                           QStringLiteral("7"), QStringLiteral("-geometry"), QStringLiteral("200x16+10+520"),
                           QStringLiteral("-title"), title, QStringLiteral("-e"), QStringLiteral("sh"),
                           QStringLiteral("-c"), QStringLiteral("cat \"$0\"; exec sleep 100000"), file});
        ASSERT_TRUE(m_wideXterm.waitForStarted());
        QString window;
        ASSERT_TRUE(waitUntil(
            [&] {
                window = run(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
                             .value_or(QString())
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                             .value(0);
                return !window.isEmpty();
            },
            20000))
            << "the xterm did not map";
        focusTerminal(window);
        const std::optional<QString> geometry =
            run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        ASSERT_TRUE(geometry.has_value());
        QHash<QString, int> values;
        for (const QString &line : geometry->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        // From the first character to the right end of the row below the text's last one: rows of 200 columns.
        const int rows = int(text.size() + 199) / 200;
        const QRect area(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                         values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
        const int rowHeight = area.height() / 16;
        const QPoint from = area.topLeft() + QPoint(3, rowHeight / 2);
        const QPoint to(area.right() - 3, area.top() + rowHeight * (rows - 1) + rowHeight / 2);
        ASSERT_TRUE(waitUntil(
            [&] {
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                     QString::number(to.x()), QString::number(to.y()), QStringLiteral("mouseup"), QStringLiteral("1")});
                const std::optional<QString> primary = run(
                    QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
                return primary && primary->trimmed() == text.trimmed();
            },
            30000))
            << "the xterm's text could not be selected";
        // As Journey::selectInXterm: the focus the user's drag leaves, whatever window of a slow program took it.
        focusTerminal(window);
    }

    // Where a window is now (a window may be placed again after it maps); empty once it is gone.
    QRect frameOf(const Window &window) const
    {
        for (const Window &shown : windows()) {
            if (shown.id == window.id)
                return shown.frame;
        }
        return {};
    }
    QProcess m_wideXterm;

    // Waits for the inspector's notice titled `title`, and checks that its whole text (title and `detail`) can be
    // read off the screen, in the language tesseract is told, once it is drawn and again five seconds later.
    void expectWholeNoticeForFiveSeconds(const QString &title, const QString &detail,
                                         const QString &language = QStringLiteral("eng"))
    {
        const std::optional<Accessible> notice =
            waitForAccessible([&](const Accessible &object) { return object.name == title; }, 60000);
        ASSERT_TRUE(notice.has_value()) << describeAccessibles() << logTail();
        EXPECT_EQ(notice->description, detail);
        const QRect card = notice->extents.adjusted(-2, -2, 2, 2);
        EXPECT_TRUE(screen().contains(card)) << card.x() << "," << card.y() << " " << card.width() << "x"
                                             << card.height();
        const auto readsWhole = [&](const QImage &picture, QString *read) {
            *read = readText(picture, language);
            return read->contains(squeezed(title)) && read->contains(squeezed(detail));
        };
        // The card is named before it is drawn (it fades in). It is on the screen from the first of the pictures
        // that stay the same once the fade is over, if that picture shows the whole text: the notice's own clock
        // counts from there, in wall time, whatever the load. Reading a picture takes seconds on a busy machine, so
        // the time is that of the first same picture, never that of the one read: counting from the end of a read
        // that failed on a fading card would put the card's end seconds early.
        QElapsedTimer clock;
        clock.start();
        qint64 drawnAt = -1;
        qint64 sameSince = -1;
        QImage same;
        QString read;
        ASSERT_TRUE(waitUntil(
            [&] {
                const qint64 takenAt = clock.elapsed();
                const QImage picture = capture(card);
                // Inside the card's rounded edge: what lies under its margin may still be changing.
                const QImage inside = picture.copy(picture.rect().adjusted(14, 14, -14, -14));
                if (inside != same) {
                    same = inside;
                    sameSince = takenAt;
                    return false;
                }
                if (!readsWhole(picture, &read))
                    return false;
                drawnAt = sameSince;
                return true;
            },
            30000))
            << "read: " << read.toStdString();
        screenshot(QStringLiteral("notice-shown"), card);
        screenshot(QStringLiteral("notice-over-its-window"));
        watch([] { return false; }, int(std::max<qint64>(0, drawnAt + 5000 - clock.elapsed())));
        const QImage later = screenshot(QStringLiteral("notice-five-seconds-later"), card);
        EXPECT_GE(clock.elapsed() - drawnAt, 5000);
        EXPECT_TRUE(readsWhole(later, &read)) << "five seconds later, read: " << read.toStdString();
    }

    // The letters and digits of a text: tesseract's spacing, line breaks and punctuation are not the text's.
    static QString squeezed(const QString &text)
    {
        QString result;
        for (const QChar c : text) {
            if (c.isLetterOrNumber())
                result += c;
        }
        return result;
    }

    // What tesseract reads in `picture` (light text on a dark card: read from its negative, doubled), squeezed.
    QString readText(const QImage &picture, const QString &language) const
    {
        const QString source = home() + QStringLiteral("/.cache/journey-notice.png");
        const QString prepared = home() + QStringLiteral("/.cache/journey-notice-read.png");
        picture.save(source);
        if (!run(QStringLiteral("convert"),
                 {source, QStringLiteral("-resize"), QStringLiteral("300%"), QStringLiteral("-colorspace"),
                  QStringLiteral("Gray"), QStringLiteral("-negate"), prepared},
                 60000))
            return {};
        // One thread: on a loaded machine tesseract's own threads only slow it down.
        const std::optional<QString> text =
            run(QStringLiteral("env"),
                {QStringLiteral("OMP_THREAD_LIMIT=1"), QStringLiteral("tesseract"), prepared, QStringLiteral("-"),
                 QStringLiteral("-l"), language, QStringLiteral("--psm"), QStringLiteral("6")},
                180000);
        return squeezed(text.value_or(QString()));
    }

};

} // namespace

// 150 pictures named in one selection: the inspector opens on the first 100 and says so over its window, with the
// count the selection named. The inspector opens at the first picture's small size, and the notice is whole on the
// screen all the same, and still there, whole, five seconds later.
TEST_F(InspectorStepJourney, ASelectionOfMorePicturesThanOneRequestOpensSaysHowManyAreShown)
{
    constexpr int pictures = 150;
    const QByteArray picture = Windows::png(QSize(64, 48), QColor(40, 120, 200));
    QStringList names;
    for (int i = 0; i < pictures; ++i) {
        writeFile(QStringLiteral("s/%1.png").arg(i), picture);
        names << QStringLiteral("~/s/%1.png").arg(i);
    }
    launch();
    selectLongLineInXterm(names.join(QLatin1Char(' ')));
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(kInspector, 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    const QString title = QStringLiteral("100 of 150 items shown");
    const QString detail = QStringLiteral("One selection opens at most 100 items, the first ones in its text.");
    expectWholeNoticeForFiveSeconds(title, detail);
    EXPECT_TRUE(waitForLog(QStringLiteral("opened 100 item(s)"))) << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}

// Twenty bare names in one selection, read in Chinese: the first 16 are searched, and the inspector that shows what
// they found says that 16 of 20 were, whole, as long as the count of pictures would be.
TEST_F(InspectorStepJourney, TwentyBareNamesSayThatSixteenWereSearched)
{
    writeFile(QStringLiteral(".config/Tobrel/defaults.json"), R"({"com.tobrel.language": "zh-Hans"})");
    const QByteArray picture = Windows::png(QSize(64, 48), QColor(200, 120, 40));
    QStringList names;
    for (int i = 1; i <= 20; ++i) {
        names << QStringLiteral("told-cut-%1.png").arg(i, 2, 10, QLatin1Char('0'));
        writeFile(QStringLiteral("Pictures/cut/") + names.last(), picture);
    }
    launch();
    selectLongLineInXterm(names.join(QStringLiteral(", ")));
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(QString::fromUtf8("图片查看"), 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForLog(QStringLiteral("the selection names 20 names; the first 16 are searched"))) << logTail();
    expectWholeNoticeForFiveSeconds(QString::fromUtf8("已搜索 20 个名称中的 16 个"),
                                    QString::fromUtf8("一次选择最多在磁盘上搜索 16 个名称，即文字中最前面的那些。"),
                                    QStringLiteral("chi_sim"));
    EXPECT_TRUE(waitForLog(QStringLiteral("opened 16 item(s)"))) << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A README and a picture beside it in one selection: the inspector shows the README's page first, and a click on
// its relative link opens the document it names in a viewer window, as the content panel does.
TEST_F(InspectorStepJourney, AReadmeInTheInspectorFollowsItsRelativeLink)
{
    writeFile(QStringLiteral("Projects/site/docs/next.md"), "# Chapter two\n\nArrived beside the README.\n");
    const QString readme =
        writeFile(QStringLiteral("Projects/site/README.md"), "# Site\n\nRead [the next chapter](docs/next.md).\n");
    const QString shot = writeFile(QStringLiteral("Projects/site/shot.png"), Windows::png(QSize(360, 140), QColor(30, 200, 60)));
    launch();
    selectInXterm(readme + QLatin1Char(' ') + shot);
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(kInspector, 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    // The link: the page's one text in the accent colour. A click that lands while the page is still laid out
    // again is lost, as it would be for a user, who clicks again: so does the journey.
    std::optional<Window> viewer;
    std::optional<QRect> link;
    for (int attempt = 0; attempt < 4 && !viewer; ++attempt) {
        ASSERT_TRUE(waitUntil(
            [&] {
                const QRect frame = frameOf(*inspector);
                const std::optional<QRect> found = accentTextIn(capture(frame));
                link = found ? std::optional<QRect>(found->translated(frame.topLeft())) : std::nullopt;
                return link.has_value();
            },
            90000))
            << logTail();
        if (attempt == 0)
            screenshot(QStringLiteral("readme-in-the-inspector"), frameOf(*inspector));
        click(link->center());
        viewer = waitForTitle(QStringLiteral("next.md"), 20000);
    }
    ASSERT_TRUE(viewer.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("the-linked-document"));
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A stylesheet whose colouring would run for minutes (one match of the grammar grows with the square of the run of
// "a-a-a"), beside a picture: the inspector shows it in its code view at once, plain, while its colouring works in
// the colouring helper, and the view answers a scroll within 3 s. Moving on to the picture ends that colouring at
// once, long before its budget; back on the sheet, it shows again.
TEST_F(InspectorStepJourney, AHostileStylesheetInTheInspectorAnswersAtOnce)
{
    QByteArray sheet("/* the first line of the sheet */\n");
    while (sheet.size() < 262000)
        sheet += "a-";
    sheet += "\n";
    const QString hostile = writeFile(QStringLiteral("Documents/hostile.scss"), sheet);
    const QString shot = writeFile(QStringLiteral("Documents/shot.png"), Windows::png(QSize(360, 140), QColor(30, 200, 60)));
    launch();
    selectInXterm(hostile + QLatin1Char(' ') + shot);
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(kInspector, 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    const std::optional<Accessible> text = waitForText(QStringLiteral("the first line of the sheet"), {}, 60000);
    ASSERT_TRUE(text.has_value()) << describeAccessibles() << logTail();
    const QRect view = text->extents.intersected(frameOf(*inspector));
    ASSERT_GE(view.width(), 600) << view.width();
    // The top row holds the sheet's short first line: nothing is drawn right of it, until the view is scrolled and
    // the wrapped run of "a-a-a" stands there.
    const auto wrappedRunOnTop = [&] {
        const QImage picture = capture(view);
        int ink = 0;
        for (int y = 6; y < 16; ++y) {
            for (int x = 400; x < picture.width() - 24; ++x)
                ink += picture.pixelColor(x, y).lightness() > 110;
        }
        return ink > 40;
    };
    screenshot(QStringLiteral("hostile-sheet-shown"), view);
    ASSERT_FALSE(wrappedRunOnTop()) << "the sheet's first line is not on top";
    // A wheel turn over the text: the view answers, its first line scrolled away, within 3 s.
    QElapsedTimer clock;
    clock.start();
    moveTo(view.center());
    click(view.center(), 5);
    click(view.center(), 5);
    const bool scrolled = waitUntil(wrappedRunOnTop, 30000);
    const qint64 answeredMs = clock.elapsed();
    screenshot(QStringLiteral("hostile-sheet-scrolled"), view);
    ASSERT_TRUE(scrolled) << "the view never answered the wheel" << logTail();
    EXPECT_LE(answeredMs, 3000) << "the view answered the wheel after " << answeredMs << " ms";
    std::cout << "[ figure ] hostile stylesheet: the inspector's code view answered a wheel turn in " << answeredMs
              << " ms" << std::endl;
    // Meanwhile its helper works on it.
    const qint64 working = colouringHelperAtWork(pid(), 60000);
    ASSERT_NE(working, 0) << logTail();

    // On to the picture: that helper ends. Back: the sheet shows again, and the window still answers its keys.
    Windows::activate(inspector->id);
    key(QStringLiteral("Right"));
    ASSERT_TRUE(waitUntil([&] { return !shownText(QStringLiteral("the first line of the sheet")).has_value(); }, 30000))
        << describeAccessibles();
    EXPECT_TRUE(waitUntil([&] { return !colouringHelpers(pid()).contains(working); }, 30000))
        << "the helper colouring the sheet no longer shown still runs";
    EXPECT_FALSE(log().contains(QStringLiteral("passed its budget"))) << "ended as the view hid, not by its budget";
    key(QStringLiteral("Left"));
    EXPECT_TRUE(waitForText(QStringLiteral("the first line of the sheet"), {}, 30000).has_value())
        << describeAccessibles() << logTail();
    screenshot(QStringLiteral("hostile-sheet-again"), frameOf(*inspector));
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A text holding bytes that are not UTF-8 and NUL bytes, beside a picture: the inspector shows its text, those bytes
// as U+FFFD, under a notice that says why.
TEST_F(InspectorStepJourney, ATextThatIsNotUtf8InTheInspectorSaysWhy)
{
    static const char raw[] = "Export finished\nCaf\xe9 cr\xe8me\0\0 at noon\n";
    const QString exported = writeFile(QStringLiteral("Documents/export.log"), QByteArray(raw, sizeof raw - 1));
    const QString shot = writeFile(QStringLiteral("Documents/shot.png"), Windows::png(QSize(360, 140), QColor(30, 200, 60)));
    launch();
    selectInXterm(exported + QLatin1Char(' ') + shot);
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(kInspector, 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    const std::optional<Accessible> notice = waitForText(QStringLiteral("The file is not valid UTF-8 text"), {}, 60000);
    ASSERT_TRUE(notice.has_value()) << describeAccessibles() << logTail();
    EXPECT_TRUE(frameOf(*inspector).contains(notice->extents.center()));
    const std::optional<Accessible> text = waitForText(QStringLiteral("Export finished"), {}, 30000);
    ASSERT_TRUE(text.has_value()) << describeAccessibles();
    EXPECT_TRUE(accessibleTree().text(*text).contains(QStringLiteral("Caf\uFFFD cr\uFFFDme\uFFFD\uFFFD at noon")))
        << accessibleTree().text(*text).toStdString();
    EXPECT_GE(text->extents.top(), notice->extents.bottom()) << "the text stands below its notice";
    screenshot(QStringLiteral("not-utf8-in-the-inspector"), frameOf(*inspector));
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A frame captured in the video window opens in an inspector of its own, above the video window, fitted to the
// saved crop.
TEST_F(InspectorStepJourney, AFrameCapturedInTheVideoWindowOpensInItsOwnInspector)
{
    launch();
    selectInXterm(path(Fixture::counterMp4));
    pressHotkey();
    const std::optional<Window> video = waitForTitle(QStringLiteral("Video Inspect"), 60000);
    ASSERT_TRUE(video.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(press(QStringLiteral("Capture frame"), QStringLiteral("push button"), video->frame))
        << describeAccessibles();
    ASSERT_TRUE(waitForAccessible(QStringLiteral("Capture"), {}, video->frame)) << describeAccessibles();
    const QList<Window> before = windows();
    key(QStringLiteral("Return"));
    // The result window: an inspector of its own, fitted to the saved picture.
    QString saved;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QFileInfoList files =
                QDir(path(QStringLiteral("Pictures/Tobrel"))).entryInfoList({QStringLiteral("*.png")}, QDir::Files);
            saved = files.isEmpty() ? QString() : files.first().absoluteFilePath();
            return !saved.isEmpty() && QImage(saved).width() > 0;
        },
        30000))
        << logTail();
    const QSize picture = QImage(saved).size();
    const std::optional<Window> result = waitForWindow(
        [&](const Window &window) {
            return window.title == kInspector &&
                   std::none_of(before.begin(), before.end(), [&](const Window &w) { return w.id == window.id; }) &&
                   std::abs(double(window.frame.width()) / window.frame.height() -
                            double(picture.width()) / picture.height()) < 0.05;
        },
        60000);
    screenshot(QStringLiteral("capture-result"));
    ASSERT_TRUE(result.has_value()) << picture.width() << "x" << picture.height() << describeWindows() << logTail();
    EXPECT_TRUE(isAbove(result->id, video->id)) << describeWindows();
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A code file beside a picture: the inspector shows it below its title bar with the code page's header line: the
// file's own extension upper-cased ("PY") and its count of characters, read off the screen. Back from the picture,
// the reused view says the same.
TEST_F(InspectorStepJourney, ACodeFileShowsItsHeaderLine)
{
    const QByteArray code = "def tide_height(hour):\n    return 2.5 * hour  # metres\n";
    const QString tool = writeFile(QStringLiteral("Documents/tide_tool.py"), code);
    const QString shot = writeFile(QStringLiteral("Documents/shot.png"), Windows::png(QSize(360, 140), QColor(30, 200, 60)));
    launch();
    selectInXterm(tool + QLatin1Char(' ') + shot);
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(kInspector, 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    const QString count = QStringLiteral("%1 chars").arg(QString::fromUtf8(code).size());
    const auto readHeader = [&](const QString &step) {
        const std::optional<Accessible> counted = waitForAccessible([&](const Accessible &object) {
            return object.name == count && frameOf(*inspector).intersects(object.extents);
        }, 60000);
        if (!counted)
            return false;
        // The strip across the top of the document, below the title bar: its two ends read as lines.
        const QRect frame = frameOf(*inspector);
        const QRect strip(frame.left(), counted->extents.top() - 6, frame.width(), counted->extents.height() + 12);
        screenshot(step, strip);
        return waitUntil([&] {
            const QString label = Windows::readLine(capture(strip.adjusted(0, 0, -strip.width() + 200, 0)));
            const QString counts = Windows::readLine(capture(strip.adjusted(strip.width() - 300, 0, 0, 0)));
            return label == QStringLiteral("PY") && counts == count;
        }, 30000);
    };
    EXPECT_TRUE(readHeader(QStringLiteral("header"))) << describeAccessibles() << logTail();
    Windows::activate(inspector->id);
    key(QStringLiteral("Right"));
    ASSERT_TRUE(waitForNoAccessible([&](const Accessible &object) { return object.name == count; }, 30000));
    key(QStringLiteral("Left"));
    run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QStringLiteral("--sync"), inspector->id,
                                    QStringLiteral("900"), QStringLiteral("600")});
    EXPECT_TRUE(readHeader(QStringLiteral("header-again"))) << describeAccessibles() << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}
