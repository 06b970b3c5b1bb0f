// Quitting from the tray while a document holds unsaved edits: nothing of the program goes before the question
// about them is answered, Cancel leaves the program as it was, and Don't Save lets it quit.

#include "Journey.h"

#include <QFile>
#include <QHash>

using namespace Journeys;

namespace {

class QuitJourney : public Journey {
protected:
    // The status item as the X server has it: a small window of the program at the top of the screen that is
    // mapped and viewable (docked and shown by the tray), not merely known.
    std::optional<QRect> shownTrayIcon() const
    {
        const std::optional<QString> ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                                           QStringLiteral("--pid"), QString::number(pid())});
        for (const QString &id : ids.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const std::optional<QString> info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
            QHash<QString, QString> values;
            for (const QString &line : info.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const qsizetype colon = line.indexOf(QLatin1Char(':'));
                if (colon > 0)
                    values.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
            }
            const QRect area(values.value(QStringLiteral("Absolute upper-left X")).toInt(),
                             values.value(QStringLiteral("Absolute upper-left Y")).toInt(),
                             values.value(QStringLiteral("Width")).toInt(), values.value(QStringLiteral("Height")).toInt());
            if (values.value(QStringLiteral("Map State")) == QLatin1String("IsViewable") && area.width() > 4 &&
                area.width() <= 32 && area.height() <= 32 && area.y() < 32)
                return area;
        }
        return std::nullopt;
    }

    QByteArray fileBytes(const QString &file) const
    {
        QFile saved(file);
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    }

    // The question about unsaved edits of `name`, once it is up.
    std::optional<Window> waitForEditsQuestion(const QString &name)
    {
        return waitForTitle(QStringLiteral("Do you want to save the changes you made to “%1”?").arg(name), 30000);
    }
};

} // namespace

// Tray › Quit with an edit in the content panel asks about the edit with the tray icon still docked; Cancel leaves
// the icon, its popover and the edit as they were; Quit again and Don't Save ends the program cleanly, the file as
// it was.
TEST_F(QuitJourney, QuitWithAnEditAsksFirstAndCancelKeepsEverything)
{
    const QString plan = writeFile(QStringLiteral("Documents/plan.txt"), "first draft\n");
    startTray();
    launch();
    ASSERT_TRUE(waitUntil([&] { return shownTrayIcon().has_value(); }, 20000)) << logTail();

    selectInXterm(plan);
    pressHotkey();
    const std::optional<Window> panel =
        waitForWindow([](const Window &window) { return window.frame.width() == 720; });
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForText(QStringLiteral("first draft"), panel->frame, 60000).has_value())
        << describeAccessibles() << logTail();
    click(panel->frame.center());
    key(QStringLiteral("ctrl+End"));
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                    QStringLiteral("late")});
    ASSERT_TRUE(waitForText(QStringLiteral("late"), panel->frame, 30000).has_value())
        << describeAccessibles();

    int mark = logMark();
    ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Quit"))) << describeAccessibles() << logTail();
    std::optional<Window> asked = waitForEditsQuestion(QStringLiteral("plan.txt"));
    ASSERT_TRUE(asked.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForLog(QStringLiteral("Quitting waits for unsaved edits to be settled"), mark)) << logTail();
    screenshot(QStringLiteral("asked-with-the-icon-docked"));
    EXPECT_TRUE(shownTrayIcon().has_value()) << "the tray icon went before the question was answered";
    EXPECT_TRUE(waitForWindow([&](const Window &window) { return window.id == panel->id; }, 1000).has_value())
        << "the panel went before the question was answered";

    ASSERT_TRUE(press(QStringLiteral("Cancel"), QStringLiteral("push button"), asked->frame, 60000))
        << describeAccessibles();
    ASSERT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == asked->id; })) << describeWindows();
    EXPECT_TRUE(isRunning());
    EXPECT_TRUE(shownTrayIcon().has_value()) << "Cancel left the program without its tray icon";
    EXPECT_TRUE(waitForText(QStringLiteral("late"), panel->frame, 10000).has_value())
        << "the edit is still in the panel";
    const std::optional<QRect> popover = openTrayPopover();
    ASSERT_TRUE(popover.has_value()) << "the tray's popover no longer opens" << describeWindows();
    screenshot(QStringLiteral("after-cancel-the-popover-opens"));
    EXPECT_TRUE(waitForAccessible(QStringLiteral("Quit"), {}, *popover).has_value()) << describeAccessibles();

    mark = logMark();
    ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Quit"))) << describeAccessibles() << logTail();
    asked = waitForEditsQuestion(QStringLiteral("plan.txt"));
    ASSERT_TRUE(asked.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(press(QStringLiteral("Don't Save"), QStringLiteral("push button"), asked->frame, 60000))
        << describeAccessibles();
    EXPECT_EQ(waitForExit(30000), std::optional<int>(0)) << logTail();
    EXPECT_EQ(fileBytes(plan), QByteArray("first draft\n"));
}
