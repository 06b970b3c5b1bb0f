#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// What the video tests share: clips made by ffmpeg, fake tools on the PATH and a look at this process's children.
namespace VideoTestSupport {

// A VP9 WebM test pattern (made once per size and length, then reused).
QString webmClip(const QSize &size, double seconds);
// A file ffmpeg cannot decode.
QString undecodableFile();

// Running child processes of this process whose program name is `name`.
int childProcesses(const QString &name);

// Puts executable shell scripts named like the tools into a folder of their own at the front of the PATH, and puts
// the PATH back when destroyed.
class FakeTools {
public:
    FakeTools();
    ~FakeTools();
    QString add(const QString &tool, const QByteArray &script);
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QByteArray m_path;
};

} // namespace VideoTestSupport
