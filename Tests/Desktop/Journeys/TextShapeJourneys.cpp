// Texts whose shape the text layout cannot hold line by line, opened as a user opens them: a text of 1 MiB of CR
// alone (over a million lines) and one of 16 MiB on a single line, each by the hotkey into the content panel. Each
// shows, read-only, saying so; a click into it, Ctrl+End and a typed letter change nothing; the panel answers its
// Escape, the file is as it was and the program stays up.

#include "Journey.h"

#include <QFile>
#include <QFileInfo>

using namespace Journeys;

namespace {

class TextShapeJourney : public Journey {
protected:
    QByteArray contents(const QString &file) const
    {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

    QRect frameOf(const QString &id) const
    {
        for (const Window &shown : windows()) {
            if (shown.id == id)
                return shown.frame;
        }
        return {};
    }
};

} // namespace

TEST_F(TextShapeJourney, MillionsOfLinesAndOneLongLineShowReadOnlyAndThePanelAnswers)
{
    QByteArray longLine;
    longLine.reserve(16 * 1024 * 1024);
    while (longLine.size() < 16 * 1024 * 1024)
        longLine += "abc def, ghi(jkl) = 12345; ";
    longLine.truncate(16 * 1024 * 1024);
    const QString texts[] = {
        writeFile(QStringLiteral("Documents/carriage-returns.txt"), QByteArray(1024 * 1024, '\r')),
        writeFile(QStringLiteral("Documents/one-line.js"), longLine),
    };
    launch();
    const qint64 launched = pid();
    for (const QString &file : texts) {
        const QString name = QFileInfo(file).baseName();
        const QByteArray before = contents(file);
        selectInXterm(file);
        pressHotkey();
        const std::optional<Window> panel =
            waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 60000);
        ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
        ASSERT_TRUE(waitForText(QStringLiteral("too long or too many to edit here"), {}, 60000).has_value())
            << name.toStdString() << logTail();
        screenshot(name + QStringLiteral("-shown"), frameOf(panel->id));

        // Into the text, to its end, and a letter, as a user tries to edit it.
        const QRect frame = frameOf(panel->id);
        click(frame.topLeft() + QPoint(200, 300));
        key(QStringLiteral("ctrl+End"));
        key(QStringLiteral("a"));
        screenshot(name + QStringLiteral("-typed"), frameOf(panel->id));
        key(QStringLiteral("Escape"));
        EXPECT_TRUE(waitForNoWindow([](const Window &window) { return window.frame.width() == 720; }, 30000))
            << name.toStdString() << describeWindows();
        EXPECT_EQ(contents(file), before) << name.toStdString();
        EXPECT_EQ(pid(), launched);
    }
    EXPECT_FALSE(waitUntil([&] { return !isRunning(); }, 5000)) << "the program ended" << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}
