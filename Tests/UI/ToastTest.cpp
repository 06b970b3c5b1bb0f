#include "UI/ErrorTooltip.h"
#include "UI/InspectToastWindow.h"
#include "UI/TextDrawing.h"
#include "UI/ToastPanelContent.h"

#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <cmath>

#include <gtest/gtest.h>

TEST(InspectToastWindow, InfersSuccessOnlyForCheckedLinesThatDoNotSpeakOfCopying)
{
    struct Row {
        const char *line;
        ToastKind kind;
    };
    for (const Row &row : {Row{"Capture saved ✓", ToastKind::Success}, Row{"Base64 copied ✓", ToastKind::Info},
                           Row{"Link COPIED ✓", ToastKind::Info}, Row{"已复制 ✓", ToastKind::Info},
                           Row{"已拷贝 ✓", ToastKind::Info}, Row{"Compression failed", ToastKind::Info}}) {
        EXPECT_EQ(InspectToastWindow::inferKind(QString::fromUtf8(row.line)), row.kind) << row.line;
    }
    const auto given = InspectToastWindow::layout(QStringLiteral("Capture saved ✓"), ToastKind::Error, {800, 600});
    EXPECT_EQ(given.kind, ToastKind::Error);
}

TEST(InspectToastWindow, SplitsTitleAndDetailAndTimesTheToast)
{
    const QSizeF window(800, 600);
    auto toast = InspectToastWindow::layout(QStringLiteral("Base64 copied ✓"), std::nullopt, window);
    EXPECT_EQ(toast.title, QStringLiteral("Base64 copied"));
    EXPECT_FALSE(toast.detail);
    EXPECT_DOUBLE_EQ(toast.duration, 1.4);

    toast = InspectToastWindow::layout(QStringLiteral("Capture saved ✓\n/home/me/a.png"), std::nullopt, window);
    EXPECT_EQ(toast.title, QStringLiteral("Capture saved"));
    EXPECT_EQ(toast.detail, QStringLiteral("/home/me/a.png"));
    EXPECT_EQ(toast.kind, ToastKind::Success);
    EXPECT_DOUBLE_EQ(toast.duration, 3.0);

    toast = InspectToastWindow::layout(QStringLiteral("One\nTwo\nThree"), std::nullopt, window);
    EXPECT_EQ(toast.detail, QStringLiteral("Two\nThree"));
    toast = InspectToastWindow::layout(QStringLiteral("\nOnly detail"), std::nullopt, window);
    EXPECT_EQ(toast.title, QString());
    EXPECT_EQ(toast.detail, QStringLiteral("Only detail"));
    toast = InspectToastWindow::layout(QStringLiteral("Ends here\n"), std::nullopt, window);
    EXPECT_EQ(toast.detail, QString());
    EXPECT_DOUBLE_EQ(toast.duration, 3.0);
    EXPECT_DOUBLE_EQ(InspectToastWindow::layout(QStringLiteral("Hi"), std::nullopt, window, 7).duration, 7);
}

// A toast is never cut: it is as tall as its wrapped text, whatever the window's size; over a small window it may be
// wider than half of it (a reason wrapped into a column of a few words is not read), never wider than its room.
TEST(InspectToastWindow, SizesTheCardToItsWholeText)
{
    const QString shortText = QStringLiteral("Saved ✓");
    const QString longText = QStringLiteral("A very long title that goes on and on ").repeated(20);
    struct Row {
        const char *name;
        QString message;
        QSizeF window;
        std::optional<qreal> room;
        qreal width;
    };
    const Row rows[] = {
        {"short text, narrow window", shortText, {300, 600}, std::nullopt, 200},
        {"long text, narrow window: its width less the margins", longText, {300, 600}, std::nullopt, 268},
        {"long text, small window: 360", longText, {480, 520}, std::nullopt, 360},
        {"short text, large window", shortText, {2000, 1200}, std::nullopt, 200},
        {"long text, large window: half of it", longText, {2000, 1200}, std::nullopt, 1000},
        {"long text, large window, narrow room", longText, {2000, 1200}, 400, 368},
        {"long text, a room narrower than a card", longText, {2000, 1200}, 150, 200},
    };
    for (const Row &row : rows) {
        const auto toast = InspectToastWindow::layout(row.message, std::nullopt, row.window, std::nullopt, row.room);
        EXPECT_EQ(toast.size.width(), row.width) << row.name;
    }

    // A short window: the title keeps all its lines.
    const auto low = InspectToastWindow::layout(longText, std::nullopt, {400, 80});
    const qreal titleLines =
        std::ceil(TextDrawing::wrappedHeight(longText, ToastStyle::titleFont(), low.size.width() - 78, TextDrawing::Wrap::Words));
    EXPECT_GT(titleLines, 18 * 4);
    EXPECT_EQ(low.size.height(), titleLines + 30);
    ToastCardView card;
    card.title = longText;
    EXPECT_EQ(card.layoutFor(low.size).titleHeight, titleLines);
    const auto one = InspectToastWindow::layout(shortText, std::nullopt, {400, 80});
    EXPECT_EQ(one.size.height(), 48);
    EXPECT_EQ(card.layoutFor({300, 48}).badgeY, 8) << "centred while at most 64 high";

    // A detail of many lines in a window half as tall: all of it, under the whole title.
    const QString reason = QStringLiteral("The result could not be downloaded (HTTP 500). Retry fetches it again. ").repeated(6);
    const auto detailed = InspectToastWindow::layout(QStringLiteral("Steady · Failed\n") + reason, std::nullopt, {320, 200});
    card.title = QStringLiteral("Steady · Failed");
    card.detail = reason;
    const ToastCardView::Layout shown = card.layoutFor(detailed.size);
    EXPECT_EQ(shown.detailHeight, std::ceil(TextDrawing::wrappedHeight(reason, ToastStyle::detailFont(),
                                                                       detailed.size.width() - 78,
                                                                       TextDrawing::Wrap::Characters)));
    EXPECT_LE(shown.detailRect.bottom(), detailed.size.height() - 12);
    EXPECT_EQ(card.layoutFor({300, 120}).badgeY, 14);
}

// Centred in the window's room; a card taller than the room keeps the controls above it clear; on the screen.
TEST(InspectToastWindow, LiesInTheRoomAndOnTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QRect room(100, 150, 600, 300);
    EXPECT_EQ(InspectToastWindow::placement({200, 100}, room, screen), QPoint(300, 250));
    EXPECT_EQ(InspectToastWindow::placement({200, 400}, room, screen), QPoint(300, 150));
    EXPECT_EQ(InspectToastWindow::placement({200, 100}, QRect(-150, 700, 200, 200), screen), QPoint(8, 692));
    EXPECT_EQ(InspectToastWindow::placement({200, 100}, room, {}), QPoint(300, 250));
}

// A notice the user must read whole: over the smallest window it is as wide as its text needs (up to its widest),
// as high as its wrapped lines, and stays for the time its words take to read, in either language.
TEST(InspectToastWindow, LaysANoticeOutWholeWhateverTheWindow)
{
    const QString english = QStringLiteral("100 of 150 items shown\n"
                                           "One selection opens at most 100 items, the first ones in its text.");
    const QString chinese = QStringLiteral("已显示 150 项中的 100 项\n一次选择最多打开 100 项，即文字中最前面的那些。");
    for (const QString &message : {english, chinese}) {
        SCOPED_TRACE(message.toStdString());
        const auto cut = InspectToastWindow::layout(message, std::nullopt, {240, 180});
        const auto whole = InspectToastWindow::wholeLayout(message);
        EXPECT_EQ(whole.title, cut.title);
        EXPECT_EQ(whole.detail, cut.detail);
        EXPECT_GT(whole.size.width(), cut.size.width());
        EXPECT_LE(whole.size.width(), InspectToastWindow::wholeWidth);

        // Every line of both texts has room in the card that shows it.
        ToastCardView card;
        card.title = whole.title;
        card.detail = whole.detail;
        const auto lines = card.layoutFor(whole.size);
        const qreal column = whole.size.width() - 78;
        EXPECT_GE(lines.titleHeight, std::ceil(TextDrawing::wrappedHeight(whole.title, ToastStyle::titleFont(), column,
                                                                           TextDrawing::Wrap::Words)));
        EXPECT_GE(lines.detailHeight, std::ceil(TextDrawing::wrappedHeight(*whole.detail, ToastStyle::detailFont(),
                                                                            column, TextDrawing::Wrap::Characters)));
        EXPECT_GE(whole.duration, 7.0);
        EXPECT_LE(whole.duration, 20.0);
    }
    // A short message stays a second and a half and a little; a very long one at most 20 s.
    EXPECT_NEAR(InspectToastWindow::wholeLayout(QStringLiteral("Saved")).duration, 1.9, 1e-9);
    EXPECT_DOUBLE_EQ(InspectToastWindow::readingTime(QString(1000, u'x')), 20.0);
    EXPECT_GT(InspectToastWindow::readingTime(QStringLiteral("一次选择最多打开")),
              InspectToastWindow::readingTime(QStringLiteral("abcdefgh")));
}

TEST(InspectToastWindow, ReplacesTheShownMessageAndHidesAfterItsTime)
{
    qputenv("TOBREL_REDUCE_MOTION", "1");
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    window.show();
    InspectToastWindow toast;
    EXPECT_TRUE(toast.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(toast.testAttribute(Qt::WA_ShowWithoutActivating));

    toast.show(QStringLiteral("Capture saved ✓"), std::nullopt, &window, 0.3);
    EXPECT_TRUE(toast.isVisible());
    EXPECT_EQ(toast.content()->card()->kind, ToastKind::Success);
    // Centred over the window, without the rise under reduced motion.
    const QRect frame = window.frameGeometry();
    EXPECT_NEAR(toast.geometry().center().y(), frame.center().y(), 1);
    EXPECT_EQ(toast.attachedWindow(), &window);

    toast.show(QStringLiteral("Base64 copied ✓"), std::nullopt, &window, 0.3);
    EXPECT_EQ(toast.content()->card()->title, QStringLiteral("Base64 copied"));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return toast.isHidePending(); }, 3000));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !toast.isVisible(); }, 3000));
    EXPECT_EQ(toast.attachedWindow(), nullptr);

    // A main thread held up while the card fades in takes nothing from its time: it stays its 0.5 s once faded in.
    toast.show(QStringLiteral("100 of 150 items shown"), std::nullopt, &window, 0.5);
    QCoreApplication::processEvents();
    QThread::msleep(1000);
    QElapsedTimer shown;
    shown.start();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !toast.isVisible(); }, 3000));
    EXPECT_GE(shown.elapsed(), 500);

    toast.showShortcuts(&window);
    EXPECT_TRUE(toast.content()->shortcuts()->isVisibleTo(&toast));
    EXPECT_FALSE(toast.content()->card()->isVisibleTo(&toast));
    EXPECT_EQ(toast.size(), QSize(440, 402));
    EXPECT_EQ(ToastShortcutsView::rows().size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_GE(ToastShortcutsView::keyCapRect(i).width(), 28);
    toast.show(QStringLiteral("Saved ✓"), std::nullopt, &window, 0.3);
    EXPECT_TRUE(toast.content()->card()->isVisibleTo(&toast));
    qputenv("TOBREL_REDUCE_MOTION", "0");
}

TEST(ErrorTooltip, SizesToItsMessage)
{
    EXPECT_EQ(ErrorTooltip::sizeFor(QString()), QSizeF(200, 48));
    EXPECT_EQ(ErrorTooltip::sizeFor(QStringLiteral("Oops")), QSizeF(200, 48));
    const QSizeF wide = ErrorTooltip::sizeFor(QStringLiteral("No image or video found in selection, again and again and again"));
    EXPECT_EQ(wide.width(), 420);
    EXPECT_GT(wide.height(), 48) << "wraps past 342 points";
    const QSizeF huge = ErrorTooltip::sizeFor(QStringLiteral("No image or video found. ").repeated(60));
    EXPECT_EQ(huge, QSizeF(420, 200));
    // Line breaks stay in the one title.
    EXPECT_GT(ErrorTooltip::sizeFor(QStringLiteral("One\nTwo")).height(), ErrorTooltip::sizeFor(QStringLiteral("One")).height());
}

TEST(ErrorTooltip, ShowsBesideThePointAndHidesOnRequest)
{
    ErrorTooltip tooltip;
    EXPECT_TRUE(tooltip.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(tooltip.windowFlags() & Qt::WindowStaysOnTopHint);
    tooltip.hide();
    EXPECT_FALSE(tooltip.isHidePending());

    tooltip.show(QStringLiteral("No text selected"), QPointF(300, 300));
    EXPECT_TRUE(tooltip.isVisible());
    EXPECT_TRUE(tooltip.isHidePending());
    EXPECT_EQ(tooltip.content()->card()->kind, ToastKind::Error);
    EXPECT_EQ(tooltip.geometry().left(), 320);
    EXPECT_EQ(tooltip.geometry().center().y(), 300 - 1);

    // A hide followed at once by a new message leaves the new message up after the fade would have ended.
    tooltip.hide();
    EXPECT_FALSE(tooltip.isHidePending());
    tooltip.show(QStringLiteral("No media to preview"), QPointF(300, 300));
    TestEnvironment::waitFor([] { return false; }, 400);
    EXPECT_TRUE(tooltip.isVisible());
    EXPECT_TRUE(tooltip.isHidePending());
    EXPECT_EQ(tooltip.content()->card()->title, QStringLiteral("No media to preview"));
}
