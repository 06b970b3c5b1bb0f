#pragma once

#include "BenchMeasure.h"
#include "Platform/SyntheticKeystrokes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Last: the X headers define names Qt uses.
#include "BenchScreen.h"

// What the benchmarks that drive the real program from outside share: waiting while serving events, running the
// desktop's tools, and the xterm whose selected line a press reads.
namespace BenchDesktop {

using BenchMeasure::spinUntil;

inline std::optional<QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace BenchDesktop

// The selection lives in another program, as a user's does: an xterm showing a path, its line selected by a triple
// click, focused through the window manager before each press. The xterm follows a file; each line shown is written
// there after a clear-screen, so the path is always the first line.
class BenchXterm {
public:
    BenchXterm() = default;
    ~BenchXterm()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QString start(const QString &folder)
    {
        m_file = folder + QStringLiteral("/selection.txt");
        QFile text(m_file);
        if (!text.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the xterm's text");
        text.close();
        const QString title = QStringLiteral("bench-xterm-%1").arg(QCoreApplication::applicationPid());
        m_process.start(QStringLiteral("xterm"),
                        {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                         QStringLiteral("11"), QStringLiteral("-geometry"), QStringLiteral("100x4+20+560"),
                         QStringLiteral("-title"), title, QStringLiteral("-e"), QStringLiteral("sh"),
                         QStringLiteral("-c"), QStringLiteral("exec tail -n +1 -f \"$0\""), m_file});
        if (!m_process.waitForStarted())
            return QStringLiteral("xterm did not start");
        if (!BenchDesktop::spinUntil(
                [&] {
                    const QString ids = BenchDesktop::run(QStringLiteral("xdotool"), {QStringLiteral("search"),
                                                                        QStringLiteral("--onlyvisible"),
                                                                        QStringLiteral("--name"), title})
                                            .value_or(QString());
                    m_window = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
                    return !m_window.isEmpty();
                },
                20000))
            return QStringLiteral("the xterm did not map");
        return focus() ? QString() : QStringLiteral("the xterm did not get the focus");
    }

    // Shows `line` alone and selects it; false when the selection did not come to hold it.
    bool show(const BenchScreen &screen, const QString &line)
    {
        if (line == m_shown && primary() == line.trimmed())
            return true;
        m_shown = line;
        QFile text(m_file);
        if (!text.open(QIODevice::Append) || text.write("\033[H\033[2J" + line.toUtf8() + '\n') < 0)
            return false;
        text.close();
        return BenchDesktop::spinUntil(
            [&] {
                // The client's own place on the screen (xdotool's geometry is the frame's).
                const QPoint origin = screen.origin(m_window.toULong());
                const int x = origin.x(), y = origin.y();
                BenchDesktop::run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(x + 30), QString::number(y + 8),
                     QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                     QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
                return primary() == line.trimmed();
            },
            20000);
    }

    // Shows `line` selected, gives the xterm the focus (held a moment: a window of ours that has just mapped may
    // still take it) and presses the default hotkey, Alt+Space, over it, released after 80 ms as a hand does; then
    // waits until `seen` answers true. The time from the key going down until then; nothing when the line could not
    // be selected or the focus was not kept (`problem` says which), or when nothing was seen within `timeoutMs`
    // (`problem` left empty).
    std::optional<double> pressHotkey(const BenchScreen &screen, const QString &line, const std::function<bool()> &seen,
                                      int timeoutMs, QString *problem)
    {
        constexpr quint32 altKeysym = 0xffe9;
        constexpr quint32 spaceKeysym = 0x20;
        if (!show(screen, line)) {
            *problem = QStringLiteral("the xterm's line could not be selected");
            return std::nullopt;
        }
        const bool focused = BenchDesktop::spinUntil(
            [&] {
                if (!focus())
                    return false;
                BenchDesktop::spinUntil([] { return false; }, 100);
                return isActive();
            },
            10000);
        if (!focused) {
            *problem = QStringLiteral("the xterm did not keep the focus");
            return std::nullopt;
        }
        QElapsedTimer sincePress;
        SyntheticKeystrokes::press(altKeysym);
        sincePress.start();
        SyntheticKeystrokes::press(spaceKeysym);
        bool released = false;
        const auto release = [&] {
            SyntheticKeystrokes::release(spaceKeysym);
            SyntheticKeystrokes::release(altKeysym);
            released = true;
        };
        const bool shown = BenchDesktop::spinUntil(
            [&] {
                if (!released && sincePress.elapsed() > 80)
                    release();
                return seen();
            },
            timeoutMs);
        const double ms = double(sincePress.nsecsElapsed()) / 1e6;
        if (!released)
            release();
        if (!shown)
            return std::nullopt;
        return ms;
    }

    static QString primary()
    {
        return BenchDesktop::run(QStringLiteral("xclip"),
                   {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")})
            .value_or(QString())
            .trimmed();
    }

    bool isActive() const
    {
        return BenchDesktop::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).value_or(QString()).trimmed() == m_window;
    }

    // Gives the xterm the focus through the window manager, as a click on it would.
    bool focus() const
    {
        return BenchDesktop::spinUntil(
            [&] {
                BenchDesktop::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
                return BenchDesktop::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).value_or(QString()).trimmed() ==
                       m_window;
            },
            10000);
    }

private:
    QProcess m_process;
    QString m_file;
    QString m_shown;
    QString m_window;
};


