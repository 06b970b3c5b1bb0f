#include "Journey.h"

#include "DesktopTools.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLinearGradient>
#include <QLockFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <iostream>

#include <unistd.h>

namespace Journeys {

namespace {

const QString kBinary = QStringLiteral(TOBREL_BINARY_DIR "/tobrel");
// How long the teardown waits for the program to end after SIGTERM, in the normal build's milliseconds (scaled by
// slowdown, as terminate()'s limit is).
constexpr int kTeardownWaitMs = 15000;
// Bump when the fixture home changes, so a build folder's cached copy is made anew.
const QString kFixtureVersion = QStringLiteral("1");

QString fixtureFolder()
{
    return QStringLiteral(TOBREL_BINARY_DIR "/journeys/fixture-home");
}

QString shotsFolder()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral(TOBREL_BINARY_DIR "/journeys/%1.%2")
        .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
}

// The journeys' record of the program's processes, for tools/sanitizer-reports: which were started, how each
// ended, and which the teardown had to kill. Kept only where TOBREL_JOURNEY_PROCESSES names a file
// (tools/test --sanitize-program); a line per event, appended, so the journey programs ctest runs at once share it.
void noteProcess(const QString &line)
{
    const QString path = qEnvironmentVariable("TOBREL_JOURNEY_PROCESSES");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

// Gives a launch a report folder of its own beside the record (launch-N, the first N free: mkdir either makes it or
// finds it there, so journey programs running at once never share one) and points the runtimes' reports (log_path)
// and GStreamer's count of live objects (tools/sanitizer-options) of the program and its helpers into it. A pid is
// no name for a launch: the system gives it again (a sanitized run launches the program some 140 times), and a
// later launch's runtime would write over an earlier one's report of that pid. Returns the launch's name, empty
// where no record is kept.
QString giveLaunchItsReports(QProcessEnvironment &environment)
{
    const QString record = qEnvironmentVariable("TOBREL_JOURNEY_PROCESSES");
    if (record.isEmpty())
        return {};
    const QString reports = QFileInfo(record).absolutePath();
    QString launch;
    for (int n = 1; launch.isEmpty() && n < 1000000; ++n) {
        if (QDir(reports).mkdir(QStringLiteral("launch-%1").arg(n)))
            launch = QStringLiteral("launch-%1").arg(n);
    }
    if (launch.isEmpty())
        return {};
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TOBREL_GSTREAMER_ALIVE"}) {
        const QString variable = QString::fromLatin1(name);
        if (environment.contains(variable))
            environment.insert(variable, environment.value(variable).replace(reports + QLatin1Char('/'),
                                                                             reports + QLatin1Char('/') + launch + QLatin1Char('/')));
    }
    return launch;
}

QString journeyName()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? QStringLiteral("%1.%2").arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))
                : QString();
}

bool write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

bool runIn(const QString &folder, const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString() << ":\n"
                      << process.readAll().toStdString();
        return false;
    }
    return true;
}

QImage picture(const QSize &size, const QColor &from, const QColor &to, const QString &label)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(size.height() / 8);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, label);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawRect(image.rect().adjusted(3, 3, -4, -4));
    return image;
}

// A clip whose every frame shows its number as text and as two grey squares at the centre (see Journey.h).
bool makeCounterClip(const QString &folder, const QString &name, int seconds, const QStringList &codec)
{
    const QString squares = QStringLiteral(
        "geq=lum='if(between(Y\\,100\\,139)*between(X\\,120\\,159)\\,16+4*mod(N\\,50)\\,"
        "if(between(Y\\,100\\,139)*between(X\\,160\\,199)\\,16+4*trunc(N/50)\\,60+X/8))':cb=128:cr=128");
    const QString text = QStringLiteral(
        "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf:fontsize=20:fontcolor=white:"
        "x=8:y=8:text='%{pts\\:hms} #%{frame_num}'");
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("nullsrc=s=320x240:r=30:d=%1").arg(seconds), QStringLiteral("-vf"),
                          QStringLiteral("format=yuv420p,%1,%2").arg(squares, text)};
    arguments << codec << name;
    return runIn(folder, QStringLiteral("ffmpeg"), arguments);
}

bool makeFixtureHome(const QString &root)
{
    QDir(root).removeRecursively();
    bool ok = true;
    QDir().mkpath(root + QStringLiteral("/Pictures"));
    ok &= picture({1600, 1000}, QColor(20, 60, 110), QColor(230, 150, 60), QStringLiteral("harbor"))
              .save(root + QLatin1Char('/') + Fixture::harbor, "JPEG", 90);
    ok &= picture({800, 600}, QColor(20, 90, 40), QColor(160, 200, 90), QStringLiteral("forest"))
              .save(root + QLatin1Char('/') + Fixture::forest, "PNG");
    ok &= picture({800, 600}, QColor(120, 150, 30), QColor(240, 230, 140), QStringLiteral("meadow"))
              .save(root + QLatin1Char('/') + Fixture::meadow, "PNG");
    ok &= write(root + QLatin1Char('/') + Fixture::broken, QByteArray("\x89PNG\r\n\x1a\nnot really a picture", 28));

    ok &= write(root + QLatin1Char('/') + Fixture::notes,
                "# Release notes\n\nEverything *worked* this time.\n\n## Changes\n\n- faster start\n- fewer crashes\n\n"
                "```python\nprint(\"hello\")\n```\n\nSee [the other page](http://127.0.0.1:1/elsewhere) for more.\n");
    {
        QPdfWriter pdf(root + QLatin1Char('/') + Fixture::report);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(72);
        QPainter painter(&pdf);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        painter.setFont(font);
        painter.drawText(QRect(40, 40, 500, 60), Qt::AlignLeft, QStringLiteral("Quarterly report"));
        painter.drawText(QRect(40, 120, 500, 60), Qt::AlignLeft, QStringLiteral("Page one"));
        pdf.newPage();
        painter.drawText(QRect(40, 40, 500, 60), Qt::AlignLeft, QStringLiteral("Page two"));
    }
    ok &= QFileInfo(root + QLatin1Char('/') + Fixture::report).size() > 0;
    ok &= write(root + QLatin1Char('/') + Fixture::receipts + QStringLiteral("/march.txt"), "coffee 3.20\n");
    ok &= write(root + QLatin1Char('/') + Fixture::receipts + QStringLiteral("/april.txt"), "tea 2.10\n");

    const QString ledger = root + QLatin1Char('/') + Fixture::ledger;
    ok &= write(ledger + QStringLiteral("/ledger.py"),
                "def total(entries):\n    return sum(e.amount for e in entries)\n");
    ok &= runIn(ledger, QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")});
    ok &= runIn(ledger, QStringLiteral("git"), {QStringLiteral("add"), QStringLiteral("ledger.py")});
    ok &= runIn(ledger, QStringLiteral("git"),
                {QStringLiteral("-c"), QStringLiteral("user.name=Journey"), QStringLiteral("-c"),
                 QStringLiteral("user.email=journey@example.org"), QStringLiteral("commit"), QStringLiteral("-q"),
                 QStringLiteral("-m"), QStringLiteral("First ledger")});
    ok &= write(ledger + QStringLiteral("/ledger.py"),
                "def total(entries):\n    \"\"\"The sum of the entries' amounts.\"\"\"\n"
                "    return sum(e.amount for e in entries if not e.void)\n");
    ok &= write(root + QStringLiteral("/Documents/") + Fixture::budgetName, "BUDGET = 1200\n");
    ok &= write(ledger + QLatin1Char('/') + Fixture::budgetName, "BUDGET = 1350  # revised\n");

    const QString videos = root + QStringLiteral("/Videos");
    QDir().mkpath(videos);
    const QStringList h264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                           QStringLiteral("veryfast"), QStringLiteral("-crf"), QStringLiteral("12"),
                           QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"), QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    ok &= makeCounterClip(videos, QFileInfo(Fixture::counterMp4).fileName(), 8, h264);
    ok &= makeCounterClip(videos, QFileInfo(Fixture::secondMp4).fileName(), 4, h264);
    ok &= makeCounterClip(videos, QFileInfo(Fixture::counterWebm).fileName(), 8,
                          {QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"),
                           QStringLiteral("realtime"), QStringLiteral("-cpu-used"), QStringLiteral("8"),
                           QStringLiteral("-crf"), QStringLiteral("10"), QStringLiteral("-b:v"), QStringLiteral("0"),
                           QStringLiteral("-g"), QStringLiteral("30")});
    return ok && write(root + QStringLiteral("/.fixture-version"), kFixtureVersion.toUtf8());
}

// The fixture home, made once per build folder (videos take a few seconds) and reused while its version holds.
QString fixtureHome()
{
    static const QString root = [] {
        const QString folder = fixtureFolder();
        // The areas run side by side, each its own process: one makes the home, the others wait for it.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QLockFile lock(folder + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.lock())
            return QString();
        QFile stamp(folder + QStringLiteral("/.fixture-version"));
        if (!stamp.open(QIODevice::ReadOnly) || stamp.readAll() != kFixtureVersion.toUtf8()) {
            if (!makeFixtureHome(folder))
                return QString();
        }
        return folder;
    }();
    return root;
}


// The numbers of a root or window property as xprop prints them ("NAME(CARDINAL) = 0, 0, 24, 0").
QList<qint64> propertyNumbers(const QString &window, const QString &property)
{
    const QStringList target = window.isEmpty() ? QStringList{QStringLiteral("-root")}
                                                : QStringList{QStringLiteral("-id"), window};
    const std::optional<QString> text = Journey::run(QStringLiteral("xprop"), target + QStringList{property});
    QList<qint64> numbers;
    // "NAME(CARDINAL) = 1, 2" or, for window lists, "NAME(WINDOW): window id # 0x1, 0x2".
    const qsizetype start = text ? qMax(text->indexOf(QLatin1Char('=')), text->indexOf(QLatin1Char('#'))) : -1;
    if (start < 0)
        return numbers;
    for (const QString &part : text->mid(start + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const QString trimmed = part.trimmed();
        const qint64 value = trimmed.startsWith(QStringLiteral("0x")) ? trimmed.mid(2).toLongLong(&ok, 16)
                                                                      : trimmed.toLongLong(&ok);
        if (ok)
            numbers.append(value);
    }
    return numbers;
}

// Polls a condition that reads the accessibility tree. Each reading costs the program work on its main thread, so
// the readings are spaced; the journey's own events (a service it plays) run in between.
// Lets `ms` milliseconds pass with the journey's own events served.
void pause(qint64 ms)
{
    const QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool pollTree(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(qint64(timeoutMs) * slowdown);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        pause(qMin<qint64>(150, deadline.remainingTime()));
    }
}

// What is left of `deadline` (a scaled one), at most `cap` milliseconds, as a limit to hand to a wait that scales it.
int remaining(const QDeadlineTimer &deadline, int cap)
{
    return int(std::clamp<qint64>(deadline.remainingTime() / slowdown, 0, cap));
}

bool inside(const Accessible &object, const QRect &area)
{
    return area.isNull() || area.contains(object.extents.center());
}

bool isMenuEntry(const Accessible &object)
{
    return object.role.endsWith(QLatin1String("menu item")) || object.role == QLatin1String("menu");
}

} // namespace

QHash<qint64, qint64> colouringHelpers(qint64 parent)
{
    QHash<qint64, qint64> found;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        if (!line.contains("(tobrel-colour)"))
            continue;
        // After the name: state, parent, then 9 more fields, then the user and system time in ticks.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(0) != "Z" && fields.value(1).toLongLong() == parent)
            found.insert(entry.toLongLong(),
                         (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / ticksPerSecond);
    }
    return found;
}

qint64 colouringHelperAtWork(qint64 parent, int timeoutMs)
{
    QHash<qint64, qint64> firstSeen;
    qint64 working = 0;
    Journey::waitUntil([&] {
        const QHash<qint64, qint64> helpers = colouringHelpers(parent);
        for (auto it = helpers.begin(); it != helpers.end(); ++it) {
            const qint64 since = firstSeen.value(it.key(), it.value());
            firstSeen.insert(it.key(), since);
            if (it.value() - since >= 300)
                working = it.key();
        }
        return working != 0;
    }, timeoutMs);
    return working;
}

// The client area of a window on the screen. xdotool's geometry is off by the frame under openbox; xwininfo's
// absolute corner is the server's own answer.
std::optional<QRect> clientArea(const QString &window)
{
    const std::optional<QString> text = DesktopTools::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    if (!text)
        return std::nullopt;
    QHash<QString, int> values;
    for (const QString &line : text->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            values.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed().toInt());
    }
    if (!values.contains(QStringLiteral("Absolute upper-left X")))
        return std::nullopt;
    return QRect(values.value(QStringLiteral("Absolute upper-left X")), values.value(QStringLiteral("Absolute upper-left Y")),
                 values.value(QStringLiteral("Width")), values.value(QStringLiteral("Height")));
}

NotificationWatch::NotificationWatch()
{
    m_bus.setProcessChannelMode(QProcess::MergedChannels);
    m_bus.start(QStringLiteral("dbus-monitor"),
                {QStringLiteral("--session"),
                 QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',member='Notify'")});
    m_bus.waitForStarted();
}

NotificationWatch::~NotificationWatch()
{
    m_bus.kill();
    m_bus.waitForFinished();
}

bool NotificationWatch::waitFor(const std::function<bool(const QString &)> &seen, int timeoutMs)
{
    return Journey::waitUntil(
        [&] {
            m_bus.waitForReadyRead(200);
            m_asked += QString::fromUtf8(m_bus.readAll());
            return seen(m_asked);
        },
        timeoutMs);
}

MachineLoad::MachineLoad(int processors)
{
    if (!Journey::run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v stress-ng")})) {
        std::cerr << "journey: no stress-ng here; the journey runs on the machine's own load\n";
        return;
    }
    m_stress.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_stress.setStandardOutputFile(QProcess::nullDevice());
    m_stress.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QString::number(processors),
                                                 QStringLiteral("--timeout"), QStringLiteral("3600")});
    m_stress.waitForStarted(10000);
}

MachineLoad::~MachineLoad()
{
    if (m_stress.state() == QProcess::NotRunning)
        return;
    m_stress.terminate();
    if (!m_stress.waitForFinished(10000))
        m_stress.kill();
    m_stress.waitForFinished(5000);
}

void Journey::SetUpTestSuite()
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "journeys run inside tools/desktop-session";
    ASSERT_FALSE(fixtureHome().isEmpty()) << "the fixture home could not be made";
    // The harness's openbox binds the default hotkey to its window menu, as many desktops do.
    ASSERT_TRUE(DesktopTools::freeAltSpaceFromTheWindowManager());
}

void Journey::SetUp()
{
    static int journeys = 0;
    m_home = TestEnvironment::makeFolder(QStringLiteral("journey-%1").arg(++journeys));
    ASSERT_TRUE(runIn(m_home, QStringLiteral("cp"), {QStringLiteral("-a"), fixtureHome() + QStringLiteral("/."), m_home}));
    QFile::remove(m_home + QStringLiteral("/.fixture-version"));
    for (const char *folder : {".local/share", ".cache", ".config", "run", "Downloads", "Desktop"})
        QDir().mkpath(m_home + QLatin1Char('/') + QLatin1String(folder));
    QFile::setPermissions(m_home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(shotsFolder());
    for (const QFileInfo &old :
         QDir(shotsFolder()).entryInfoList({QStringLiteral("*.png"), QStringLiteral("app.log")}, QDir::Files))
        QFile::remove(old.absoluteFilePath());
}

void Journey::TearDown()
{
    // The program ends as a session's end ends it (SIGTERM), so that it quits in order and every process of it gets
    // its leak check at exit in the sanitized build. Whatever it was doing, it ends within the bound and by itself:
    // one that still runs then (killed), dies of a signal or ends with a status other than 0 fails the journey.
    if (isRunning()) {
        const qint64 program = m_app.processId();
        ::kill(static_cast<pid_t>(program), SIGTERM);
        const int waitMs = kTeardownWaitMs * slowdown;
        if (!m_app.waitForFinished(waitMs)) {
            ADD_FAILURE() << "tobrel (pid " << program << ") still ran " << waitMs << " ms after SIGTERM at teardown"
                          << logTail();
            noteProcess(QStringLiteral("hung %1 %2").arg(m_launch, journeyName()));
            killProgram();
        } else if (m_app.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "tobrel (pid " << program << ") died of signal " << m_app.exitCode()
                          << " after SIGTERM at teardown" << logTail();
        } else if (m_app.exitCode() != 0) {
            // Status 2 is the end's guard: something held the end past its bound, and the process was cut short.
            ADD_FAILURE() << "tobrel (pid " << program << ") ended with status " << m_app.exitCode()
                          << " after SIGTERM at teardown" << (m_app.exitCode() == 2 ? " (the end's guard fired)" : "")
                          << logTail();
        }
    }
    // A failed journey leaves the program's whole log beside its screenshots, its end included.
    if (HasFailure()) {
        const QString kept = shotsFolder() + QStringLiteral("/app.log");
        QFile::remove(kept);
        QFile::copy(m_home + QStringLiteral("/.local/share/Tobrel/app.log"), kept);
    }
    stopXterm();
    stopDragSource();
    if (m_tray.state() != QProcess::NotRunning) {
        m_tray.terminate();
        if (!m_tray.waitForFinished(3000)) {
            m_tray.kill();
            m_tray.waitForFinished(3000);
        }
    }
    // The other journeys press Alt+Space: leave the window manager as the suite found it.
    if (m_gaveAltSpace) {
        m_gaveAltSpace = false;
        EXPECT_TRUE(DesktopTools::freeAltSpaceFromTheWindowManager());
    }
}

void Journey::giveAltSpaceToTheWindowManager()
{
    m_gaveAltSpace = true;
    ASSERT_TRUE(DesktopTools::giveAltSpaceToTheWindowManager());
}

void Journey::pressCtrlAltSpace()
{
    ASSERT_TRUE(run(QStringLiteral("xdotool"),
                    {QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("keydown"), QStringLiteral("alt"),
                     QStringLiteral("keydown"), QStringLiteral("space"), QStringLiteral("sleep"),
                     QStringLiteral("0.08"), QStringLiteral("keyup"), QStringLiteral("space"),
                     QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("keyup"), QStringLiteral("ctrl")}));
}

void Journey::startTray()
{
    startTray(QColor());
}

void Journey::startTray(const QColor &panel)
{
    QStringList arguments{QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                          QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                          QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                          QStringLiteral("--SetPartialStrut"), QStringLiteral("true")};
    if (panel.isValid())
        arguments << QStringLiteral("--transparent") << QStringLiteral("true") << QStringLiteral("--alpha")
                  << QStringLiteral("0") << QStringLiteral("--tint")
                  << QStringLiteral("0x%1").arg(panel.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    m_tray.start(QStringLiteral("trayer"), arguments);
    ASSERT_TRUE(m_tray.waitForStarted()) << "trayer did not start";
    ASSERT_TRUE(waitUntil([] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
            .has_value();
    })) << "trayer did not map";
}

std::optional<QRect> Journey::trayIcon() const
{
    if (!isRunning())
        return std::nullopt;
    const std::optional<QString> ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                                       QStringLiteral("--pid"), QString::number(pid())});
    for (const QString &id : ids.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const std::optional<QRect> area = clientArea(id);
        if (area && area->width() <= 32 && area->height() <= 32 && area->y() < 32 && area->width() > 4)
            return area;
    }
    return std::nullopt;
}

std::optional<QRect> Journey::openTrayPopover()
{
    const auto isPopover = [](const Window &window) { return window.frame.size() == QSize(300, 452); };
    // A click on the status item would close a popover already open.
    for (const Window &window : windows()) {
        if (isPopover(window))
            return window.frame;
    }
    std::optional<QRect> icon;
    if (!waitUntil([&] { return (icon = trayIcon()).has_value(); }))
        return std::nullopt;
    // "mousemove --sync" waits for the pointer to move: start from elsewhere.
    moveTo(QPoint(10, 400));
    click(icon->center());
    const std::optional<Window> popover = waitForWindow(isPopover, 10000);
    return popover ? std::optional(popover->frame) : std::nullopt;
}

QString Journey::path(const QString &relative) const
{
    return m_home + QLatin1Char('/') + relative;
}

QString Journey::writeFile(const QString &relative, const QByteArray &contents) const
{
    const QString absolute = path(relative);
    EXPECT_TRUE(write(absolute, contents)) << absolute.toStdString();
    return absolute;
}

void Journey::launch(const QStringList &arguments, const QProcessEnvironment &extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/run"));
    // The tree is exported whatever the accessibility bus said when the program started.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    for (const QString &name : extra.keys())
        environment.insert(name, extra.value(name));
    m_launch = giveLaunchItsReports(environment);
    m_app.setProcessEnvironment(environment);
    // Standard output always goes to the journey's own; standard error too unless the journey reads it.
    m_app.setProcessChannelMode(m_keepStandardError ? QProcess::ForwardedOutputChannel
                                                    : QProcess::ForwardedErrorChannel);
    // A journey may start the program again in the same home: only this run's lines count.
    const int mark = logMark();
    m_app.start(kBinary, arguments);
    m_app.setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(m_app.waitForStarted()) << "tobrel did not start";
    noteProcess(QStringLiteral("launched %1 %2 %3").arg(m_launch).arg(m_app.processId()).arg(journeyName()));
    QObject::disconnect(m_ended);
    // A process that died of a signal is "signalled" with it (QProcess gives the signal as the code); only the kills
    // the journeys send on purpose (killProgram(), the teardown's after a hang) are noted "killed", before they are sent.
    m_ended = QObject::connect(&m_app, &QProcess::finished, [launch = m_launch](int code, QProcess::ExitStatus status) {
        noteProcess(status == QProcess::NormalExit ? QStringLiteral("exited %1 %2").arg(launch).arg(code)
                                                   : QStringLiteral("signalled %1 %2").arg(launch).arg(code));
    });
    ASSERT_TRUE(waitForLog(QStringLiteral("KeyboardMonitor: Tap run loop started"), mark)) << logTail();
    if (!m_hotkeyRefused) {
        ASSERT_FALSE(log().indexOf(QStringLiteral("is grabbed by another application"), mark) >= 0) << logTail();
    }
    if (m_tray.state() != QProcess::NotRunning) {
        ASSERT_TRUE(waitUntil([this] { return trayIcon().has_value(); }, 20000)) << "the status item did not dock";
        return;
    }
    if (m_statusNotifierHost || m_pressWhileStarting)
        return;
    // Without a tray the home window comes up once launch is done; wait for it so it does not map over a journey's
    // first window later.
    ASSERT_TRUE(waitForLog(QStringLiteral("showing the home window"), mark)) << logTail();
    const std::optional<Window> home
        = waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
    ASSERT_TRUE(home.has_value()) << logTail();
    // Nor take the focus from a journey's terminal later: a slow start (the sanitized build) activates it well
    // after it maps.
    waitUntil([&] { return activeWindow() == home->id || focusedWindow() == home->id; }, 5000);
    // The window manager gives a new window the focus as it maps, before the program has read that map: the
    // toolkit's own activation, held back until then, comes after. One answer of the program's main thread (its
    // accessibility tree) comes after that map is read, and a moment more lets the activation arrive.
    waitForAccessible([](const Accessible &object) { return object.depth == 1; }, 20000);
    watch([] { return false; }, 300);
}

Journey::LaunchBeside Journey::launchBeside(const QStringList &arguments, int timeoutMs)
{
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/run"));
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    second.start(kBinary, arguments);
    if (!second.waitForFinished(timeoutMs * slowdown)) {
        second.kill();
        second.waitForFinished();
        return {clock.elapsed(), -1};
    }
    return {clock.elapsed(), second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1};
}

int Journey::terminate(int timeoutMs)
{
    if (!isRunning())
        return m_app.exitStatus() == QProcess::NormalExit ? m_app.exitCode() : -1;
    ::kill(static_cast<pid_t>(m_app.processId()), SIGTERM);
    if (!m_app.waitForFinished(timeoutMs * slowdown)) {
        noteProcess(QStringLiteral("hung %1 %2").arg(m_launch, journeyName()));
        killProgram();
        return -1;
    }
    return m_app.exitStatus() == QProcess::NormalExit ? m_app.exitCode() : -1;
}

void Journey::killProgram()
{
    if (!isRunning())
        return;
    noteProcess(QStringLiteral("killed %1").arg(m_launch));
    ::kill(static_cast<pid_t>(m_app.processId()), SIGKILL);
    m_app.waitForFinished(5000 * slowdown);
}

QString Journey::standardError()
{
    while (isRunning() && m_app.waitForReadyRead(300)) {
    }
    return QString::fromLocal8Bit(m_app.readAllStandardError());
}

void Journey::expectExitStatus(int code)
{
    noteProcess(QStringLiteral("expects %1 %2").arg(m_launch).arg(code));
}

std::optional<int> Journey::waitForExit(int timeoutMs)
{
    if (isRunning() && !m_app.waitForFinished(timeoutMs * slowdown))
        return std::nullopt;
    return m_app.exitStatus() == QProcess::NormalExit ? m_app.exitCode() : -1;
}

QString Journey::log() const
{
    QFile file(m_home + QStringLiteral("/.local/share/Tobrel/app.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool Journey::waitForLog(const QString &text, int mark, int timeoutMs) const
{
    return waitUntil([&] { return log().indexOf(text, mark) >= 0; }, timeoutMs);
}

std::string Journey::logTail(int characters) const
{
    return QStringLiteral("\n--- application log (tail) ---\n%1").arg(log().right(characters)).toStdString();
}

std::optional<Accessible> Journey::waitForAccessible(const std::function<bool(const Accessible &)> &matches,
                                                    int timeoutMs) const
{
    std::optional<Accessible> found;
    pollTree([&] { return (found = accessibleTree().find(matches)).has_value(); }, timeoutMs);
    return found;
}

std::optional<Accessible> Journey::waitForAccessible(const QString &name, const QString &role, const QRect &area,
                                                    int timeoutMs) const
{
    return waitForAccessible(
        [&](const Accessible &object) {
            return object.name == name && (role.isEmpty() || object.role == role) && inside(object, area);
        },
        timeoutMs);
}

Accessible Journey::placedWithin(const Accessible &object, const QRect &area, int timeoutMs) const
{
    Accessible last = object;
    waitUntil(
        [&] {
            if (area.contains(last.extents))
                return true;
            const std::optional<Accessible> again = accessibleTree().find([&](const Accessible &candidate) {
                return candidate.service == object.service && candidate.path == object.path;
            });
            if (again)
                last = *again;
            return area.contains(last.extents);
        },
        timeoutMs);
    return last;
}

bool Journey::waitForNoAccessible(const std::function<bool(const Accessible &)> &matches, int timeoutMs) const
{
    return pollTree(
        [&] {
            const AccessibleTree tree = accessibleTree();
            return tree.isReachable() && !tree.find(matches);
        },
        timeoutMs);
}

bool Journey::press(const Accessible &object)
{
    const AccessibleTree tree = accessibleTree();
    const QStringList actions = tree.actions(object);
    for (const QLatin1String action : {QLatin1String("Press"), QLatin1String("press"), QLatin1String("Toggle"),
                                       QLatin1String("toggle"), QLatin1String("click"), QLatin1String("activate")}) {
        if (actions.contains(action)) {
            if (!tree.doAction(object, action))
                return false;
            // A toolkit button pressed this way clicks 100 ms later, and a second press before then puts the
            // click off again: let it land before the journey goes on.
            pause(150);
            return true;
        }
    }
    // An object without actions is pressed where the tree says it is.
    if (object.extents.isEmpty() || !screen().contains(object.extents.center()))
        return false;
    click(object.extents.center());
    return true;
}

bool Journey::press(const QString &name, const QString &role, const QRect &area, int timeoutMs)
{
    const std::optional<Accessible> object = waitForAccessible(name, role, area, timeoutMs);
    return object && press(*object);
}

bool Journey::chooseMenuItem(const std::function<void()> &open, const QStringList &path, int timeoutMs)
{
    if (path.isEmpty())
        return false;
    const QDeadlineTimer deadline(qint64(timeoutMs) * slowdown);
    const auto entryNamed = [](const QString &name) {
        return [name](const Accessible &object) { return isMenuEntry(object) && object.name == name; };
    };
    // An entry the program shows unavailable (a picture's commands until the picture is in) is tried again in a
    // menu opened anew, as a user would; it fails the journey only if it stays unavailable.
    std::optional<QString> unavailable;
    const auto closeMenus = [&] {
        for (int escape = 0; escape <= path.size() && accessibleTree().find(entryNamed(path.first())); ++escape)
            key(QStringLiteral("Escape"));
    };
    while (!deadline.hasExpired()) {
        // The menu may still be open from an attempt whose submenu did not come up; else open it.
        std::optional<Accessible> entry = accessibleTree().find(entryNamed(path.first()));
        if (!entry) {
            open();
            entry = waitForAccessible(entryNamed(path.first()), remaining(deadline, 15000));
        }
        for (int level = 0; entry && level < path.size(); ++level) {
            if (!entry->isEnabled()) {
                unavailable = path[level];
                closeMenus();
                pause(500);
                break;
            }
            unavailable.reset();
            if (level + 1 == path.size()) {
                if (!press(*entry))
                    break;
                // A toolkit menu stays open after its entry's action ran from the tree, where a click closes it.
                if (!waitForNoAccessible(entryNamed(path.first()), 3000))
                    closeMenus();
                return true;
            }
            // A submenu opens beside its row; a loaded program may miss the first press.
            std::optional<Accessible> inner;
            for (int tries = 0; tries < 3 && !inner && !deadline.hasExpired(); ++tries) {
                press(*entry);
                inner = waitForAccessible(entryNamed(path[level + 1]), remaining(deadline, 8000));
            }
            entry = inner;
        }
    }
    if (unavailable)
        ADD_FAILURE() << "the menu entry \"" << unavailable->toStdString() << "\" stayed unavailable";
    return false;
}

bool Journey::pressInTrayPopover(const QString &name, int timeoutMs)
{
    const QDeadlineTimer deadline(qint64(timeoutMs) * slowdown);
    while (!deadline.hasExpired()) {
        const std::optional<QRect> popover = openTrayPopover();
        if (!popover)
            continue;
        const std::optional<Accessible> row =
            waitForAccessible(name, {}, *popover, remaining(deadline, 10000));
        if (row)
            return press(*row);
    }
    return false;
}

std::optional<Accessible> Journey::shownText(const QString &text, const QRect &area) const
{
    const AccessibleTree tree = accessibleTree();
    return tree.find([&](const Accessible &object) {
        if (!inside(object, area))
            return false;
        if (object.name.contains(text) || object.description.contains(text))
            return true;
        // Text fields, labels and documents hold their words behind the text interface.
        static const QStringList textual{QStringLiteral("text"), QStringLiteral("entry"), QStringLiteral("paragraph"),
                                         QStringLiteral("label"), QStringLiteral("document frame"),
                                         QStringLiteral("document text")};
        return textual.contains(object.role) && tree.text(object).contains(text);
    });
}

std::optional<Accessible> Journey::waitForText(const QString &text, const QRect &area, int timeoutMs) const
{
    std::optional<Accessible> found;
    pollTree(
        [&] {
            found = shownText(text, area);
            return found.has_value();
        },
        timeoutMs);
    return found;
}

std::string Journey::describeAccessibles() const
{
    return (QStringLiteral("\n--- the program's accessibility tree ---") + accessibleTree().describe()).toStdString();
}

void Journey::selectInXterm(const QString &line)
{
    showInXterm({line});
    const std::optional<QRect> area = clientArea(m_xtermWindow);
    ASSERT_TRUE(area.has_value());
    const QPoint firstRow = area->topLeft() + QPoint(30, 8);
    // The line is on screen once the shell has printed it: select it until the PRIMARY selection holds it.
    ASSERT_TRUE(waitUntil(
        [&] {
            run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(firstRow.x()), QString::number(firstRow.y()),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("--delay"),
                 QStringLiteral("60"), QStringLiteral("1")});
            const std::optional<QString> primary =
                run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
            return primary && primary->trimmed() == line.trimmed();
        },
        20000))
        << "the xterm's line could not be selected";
    // A window of the program that came up late (a slow start) may have taken the focus since the click: the
    // selection is the terminal's, and so is the focus a user's press of the hotkey comes from.
    focusXterm();
}

void Journey::selectLinesInXterm(const QStringList &lines)
{
    showInXterm(lines);
    const std::optional<QRect> area = clientArea(m_xtermWindow);
    ASSERT_TRUE(area.has_value());
    // The rows the xterm was made with (showInXterm): the lines and two more.
    const int rowHeight = area->height() / (int(lines.size()) + 2);
    const QPoint firstRow = area->topLeft() + QPoint(30, rowHeight / 2);
    const QPoint lastRow = firstRow + QPoint(0, rowHeight * (int(lines.size()) - 1));
    // A triple click on the first line selects it, a right click on the last extends the selection to it, line by
    // line, as a user selects a list in a terminal.
    ASSERT_TRUE(waitUntil(
        [&] {
            run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(firstRow.x()), QString::number(firstRow.y()),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("--delay"),
                 QStringLiteral("60"), QStringLiteral("1"), QStringLiteral("mousemove"), QString::number(lastRow.x()),
                 QString::number(lastRow.y()), QStringLiteral("click"), QStringLiteral("3")});
            const std::optional<QString> primary =
                run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
            return primary && primary->trimmed() == lines.join(QLatin1Char('\n')).trimmed();
        },
        20000))
        << "the xterm's lines could not be selected";
    // A window of the program that came up late (a slow start) may have taken the focus since the click: the
    // selection is the terminal's, and so is the focus a user's press of the hotkey comes from.
    focusXterm();
}

void Journey::showInXterm(const QStringList &lines)
{
    stopXterm();
    const QString file = m_home + QStringLiteral("/.cache/journey-selection.txt");
    ASSERT_TRUE(write(file, lines.join(QLatin1Char('\n')).toUtf8() + '\n'));
    const QString title = QStringLiteral("journey-xterm-%1").arg(QCoreApplication::applicationPid());
    // One line: a short xterm at the bottom of the screen; more: tall enough for all of them and two rows more.
    const QString geometry = lines.size() <= 1
        ? QStringLiteral("100x8+20+560")
        : QStringLiteral("100x%1+20+%2").arg(lines.size() + 2).arg(qMax(20, 780 - 18 * (int(lines.size()) + 2)));
    m_xterm.setProcessChannelMode(QProcess::ForwardedChannels);
    m_xterm.start(QStringLiteral("xterm"),
                  {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                   QStringLiteral("11"), QStringLiteral("-geometry"), geometry,
                   QStringLiteral("-title"), title, QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("cat \"$0\"; exec sleep 100000"), file});
    ASSERT_TRUE(m_xterm.waitForStarted());
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<QString> ids =
                run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), title});
            m_xtermWindow = ids.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
            return !m_xtermWindow.isEmpty();
        },
        20000))
        << "the xterm did not map";
    focusXterm();
}

void Journey::focusTerminal(const QString &window)
{
    ASSERT_TRUE(waitUntil(
        [&] {
            run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), window});
            return focusedWindow() == window || activeWindow() == window;
        },
        10000))
        << "the xterm did not get the focus";
}

void Journey::pressHotkey()
{
    ASSERT_TRUE(run(QStringLiteral("xdotool"),
                    {QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("keydown"),
                     QStringLiteral("space"), QStringLiteral("sleep"), QStringLiteral("0.08"), QStringLiteral("keyup"),
                     QStringLiteral("space"), QStringLiteral("keyup"), QStringLiteral("alt")}));
}

QList<Window> Journey::windows() const
{
    QList<Window> found;
    if (!isRunning())
        return found;
    const std::optional<QString> ids =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), QString::number(pid())});
    const QList<qint64> stacking = propertyNumbers(QString(), QStringLiteral("_NET_CLIENT_LIST_STACKING"));
    for (const QString &id : ids.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const std::optional<QRect> area = clientArea(id);
        if (!area)
            continue;
        Window window;
        window.id = id;
        window.frame = *area;
        window.title = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).value_or(QString()).trimmed();
        const QList<qint64> extents = propertyNumbers(id, QStringLiteral("_NET_FRAME_EXTENTS"));
        window.outerFrame = window.frame;
        if (extents.size() == 4) {
            window.outerFrame = window.frame.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
            window.decorated = extents[2] > 0;
        }
        found.append(window);
    }
    std::stable_sort(found.begin(), found.end(), [&](const Window &a, const Window &b) {
        return stacking.indexOf(a.id.toLongLong()) < stacking.indexOf(b.id.toLongLong());
    });
    return found;
}

std::string Journey::describeWindows() const
{
    QString text = QStringLiteral("\n--- windows of the program, bottom to top ---");
    for (const Window &window : windows()) {
        text += QStringLiteral("\n%1 \"%2\" %3x%4+%5+%6%7")
                    .arg(window.id, window.title)
                    .arg(window.frame.width())
                    .arg(window.frame.height())
                    .arg(window.frame.x())
                    .arg(window.frame.y())
                    .arg(window.decorated ? QStringLiteral(" decorated") : QString());
    }
    return text.toStdString();
}

std::optional<Window> Journey::waitForWindow(const std::function<bool(const Window &)> &matches, int timeoutMs) const
{
    std::optional<Window> result;
    waitUntil(
        [&] {
            for (const Window &window : windows()) {
                if (matches(window)) {
                    result = window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return result;
}

std::optional<Window> Journey::waitForTitle(const QString &title, int timeoutMs) const
{
    return waitForWindow([&](const Window &window) { return window.title == title; }, timeoutMs);
}

bool Journey::waitForNoWindow(const std::function<bool(const Window &)> &matches, int timeoutMs) const
{
    return waitUntil(
        [&] {
            const QList<Window> shown = windows();
            return std::none_of(shown.begin(), shown.end(), matches);
        },
        timeoutMs);
}

QString Journey::focusedWindow() const
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).value_or(QString()).trimmed();
}

QString Journey::activeWindow() const
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).value_or(QString()).trimmed();
}

bool Journey::isAbove(const QString &upper, const QString &lower) const
{
    const QList<qint64> stacking = propertyNumbers(QString(), QStringLiteral("_NET_CLIENT_LIST_STACKING"));
    const qsizetype up = stacking.indexOf(upper.toLongLong());
    const qsizetype down = stacking.indexOf(lower.toLongLong());
    return up >= 0 && down >= 0 && up > down;
}

namespace {

// The screen's `area` written to `file` (a PNG), read back in 32-bit RGB; nothing when the area is empty.
QImage grabScreen(const QString &file, const QRect &area)
{
    if (area.isEmpty())
        return {};
    DesktopTools::run(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                       QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                       QStringLiteral("+repage"), file},
                      20000);
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage Journey::screenshot(const QString &step, const QRect &region)
{
    const QString file =
        QStringLiteral("%1/%2-%3.png").arg(shotsFolder()).arg(++m_shots, 2, 10, QLatin1Char('0')).arg(step);
    return grabScreen(file, region.isValid() ? region.intersected(screen()) : screen());
}

QImage Journey::capture(const QRect &area) const
{
    return grabScreen(m_home + QStringLiteral("/.cache/journey-capture.png"),
                      area.isValid() ? area.intersected(screen()) : screen());
}

std::optional<QRect> Journey::accentTextIn(const QImage &picture)
{
    QRect found;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qAbs(qRed(pixel) - 225) < 12 && qAbs(qGreen(pixel) - 185) < 12 && qAbs(qBlue(pixel) - 130) < 12)
                found |= QRect(x, y, 1, 1);
        }
    }
    if (found.width() < 20)
        return std::nullopt;
    return found;
}

int Journey::frameNumberAt(const QImage &picture, const QPoint &centre, int square)
{
    // The mean luma of the inner half of a square, back to the level the clip was made with.
    const auto level = [&](const QPoint &middle) {
        const int half = qMax(1, square / 4);
        double sum = 0;
        int count = 0;
        for (int y = middle.y() - half; y <= middle.y() + half; ++y) {
            for (int x = middle.x() - half; x <= middle.x() + half; ++x) {
                if (!picture.rect().contains(x, y))
                    return -1;
                sum += qGray(picture.pixel(x, y));
                ++count;
            }
        }
        // Full-range grey back to the clip's limited-range luma.
        const double luma = 16.0 + (sum / count) * 219.0 / 255.0;
        return qRound((luma - 16.0) / 4.0);
    };
    const int low = level(centre - QPoint(square / 2, 0));
    const int high = level(centre + QPoint(square / 2, 0));
    if (low < 0 || low >= 50 || high < 0 || high >= 50)
        return -1;
    return high * 50 + low;
}

void Journey::stopDragSource()
{
    if (m_dragSource.state() == QProcess::NotRunning)
        return;
    m_dragSource.terminate();
    if (!m_dragSource.waitForFinished(3000)) {
        m_dragSource.kill();
        m_dragSource.waitForFinished(3000);
    }
}

Journey::DropAnswer Journey::drop(const QStringList &items, const QPoint &target)
{
    // One drag at a time: the source of the last one stayed until now, as a file manager does.
    stopDragSource();
    m_dragSource.setProcessChannelMode(QProcess::SeparateChannels);
    m_dragSource.start(QStringLiteral(JOURNEY_DRAG_SOURCE), items);
    // Not one of the program's windows: found by its name.
    QPoint start;
    const bool shown = waitUntil(
        [&] {
            const std::optional<QString> ids = run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Drag Source$")});
            const QString id = ids ? ids->section(QLatin1Char('\n'), 0, 0).trimmed() : QString();
            if (id.isEmpty())
                return false;
            const std::optional<QRect> area = clientArea(id);
            if (!area || area->width() <= 0)
                return false;
            start = area->center();
            return true;
        },
        20000);
    if (!shown)
        return DropAnswer::none;
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(start.x()),
                                    QString::number(start.y()), QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 12; ++step)
        moveTo(start + (target - start) * step / 12);
    // Moves over the target for a second and a half, so that its answer to the pointer being there has reached the
    // source before the release (a release while that answer is on its way drops onto nothing). A window playing a
    // clip in a sanitized build answers late.
    for (int step = 0; step < 15; ++step) {
        moveTo(target + QPoint(step % 2 ? 3 : -3, step % 3));
        QThread::msleep(100);
    }
    moveTo(target);
    run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    QByteArray said;
    waitUntil(
        [&] {
            m_dragSource.waitForReadyRead(100);
            said += m_dragSource.readAllStandardOutput();
            return said.contains('\n');
        },
        10000);
    said = said.trimmed();
    if (said == "copied")
        return DropAnswer::taken;
    if (said == "ignored")
        return DropAnswer::refused;
    return DropAnswer::none;
}

void Journey::moveTo(const QPoint &point)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

void Journey::typeAtTheEnd(const QPoint &inText, const QString &word)
{
    click(inText);
    key(QStringLiteral("ctrl+End"));
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), word});
}

void Journey::click(const QPoint &point, int button)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                    QStringLiteral("click"), QString::number(button)});
}

void Journey::key(const QString &keys)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

std::optional<QString> Journey::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    return DesktopTools::run(program, arguments, timeoutMs);
}

bool Journey::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return TestEnvironment::waitFor(condition, timeoutMs * slowdown);
}

bool Journey::watch(const std::function<bool()> &condition, int periodMs)
{
    return TestEnvironment::waitFor(condition, periodMs);
}

void Journey::stopXterm()
{
    if (m_xterm.state() != QProcess::NotRunning) {
        m_xterm.kill();
        m_xterm.waitForFinished(5000);
    }
    m_xtermWindow.clear();
}

} // namespace Journeys
