// A file manager's drag, for journeys that drop files on the program: a small window titled "Drag Source" that
// starts dragging the files named on its command line (as file URLs) when the pointer presses on it; a web address
// (http: or https:) on the command line is dragged as text instead, as a browser's address bar or an editor drags it. xdotool then
// carries the drag to the target and releases it there. When the drag ends it prints "copied" (the target took it)
// or "ignored", and stays: the target reads the dropped data from the source only after the release, and a source
// gone by then would leave it an empty drop. The journey ends it.
#include <QApplication>
#include <QStringList>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    DragSource(QList<QUrl> urls, QString text)
        : m_urls(std::move(urls))
        , m_text(std::move(text))
    {
        setWindowTitle(QStringLiteral("Drag Source"));
        setFixedSize(160, 120);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto *data = new QMimeData;
        if (!m_urls.isEmpty())
            data->setUrls(m_urls);
        if (!m_text.isEmpty())
            data->setText(m_text);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction ? "copied" : "ignored");
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
    QString m_text;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    QStringList addresses;
    for (const QString &item : app.arguments().mid(1)) {
        if (item.startsWith(QLatin1String("http://")) || item.startsWith(QLatin1String("https://")))
            addresses << item;
        else
            urls << QUrl::fromLocalFile(item);
    }
    DragSource source(urls, addresses.join(QLatin1Char('\n')));
    source.move(40, 560);
    source.show();
    return app.exec();
}
