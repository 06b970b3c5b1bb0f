#pragma once

#include "Support/TestEnvironment.h"
#include "WidgetWindows/WidgetFilePicker.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QUrl>

// Shared by the widget window tests.
namespace WidgetWindowsFixtures {

// Stands in for the open dialog: records every request and answers with the next queued choice (an empty
// choice is a cancelled dialog).
struct FakePicker {
    QList<WidgetFilePicker::Request> requests;
    QList<QList<QUrl>> answers;

    FakePicker()
    {
        WidgetFilePicker::setPresenter(
            [this](QWidget *, const WidgetFilePicker::Request &request, WidgetFilePicker::Completion completion) {
                requests.append(request);
                const QList<QUrl> answer = answers.isEmpty() ? QList<QUrl>() : answers.takeFirst();
                if (!answer.isEmpty())
                    completion(answer);
            });
    }
    ~FakePicker() { WidgetFilePicker::setPresenter({}); }
};

inline QUrl writeImage(const QString &name, const QSize &size, const QColor &color = Qt::darkCyan)
{
    const QString path = QDir(TestEnvironment::makeFolder(QStringLiteral("images-") + name)).filePath(name);
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path);
    return QUrl::fromLocalFile(path);
}

inline QList<QUrl> urls(std::initializer_list<const char *> names)
{
    QList<QUrl> result;
    for (const char *name : names)
        result.append(QUrl::fromLocalFile(QStringLiteral("/media/") + QString::fromUtf8(name)));
    return result;
}

} // namespace WidgetWindowsFixtures
