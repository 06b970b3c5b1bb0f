#include "Gallery.h"

#include "DrawnText.h"

#include "Core/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdio>

namespace Gallery {

static QList<std::pair<QString, Page>> &registry()
{
    static QList<std::pair<QString, Page>> list;
    return list;
}

bool add(const QString &name, Page page)
{
    registry().append({name, std::move(page)});
    return true;
}

QList<std::pair<QString, Page>> pages()
{
    return registry();
}

void inBothLanguages(const std::function<void(const QString &suffix)> &draw)
{
    const Preferences::AppLanguage before = Preferences::shared().appLanguage();
    for (auto [language, suffix] : {std::pair{Preferences::AppLanguage::english, QStringLiteral("-en")},
                                    std::pair{Preferences::AppLanguage::chinese, QStringLiteral("-zh")}}) {
        Preferences::shared().setAppLanguage(language);
        draw(suffix);
    }
    Preferences::shared().setAppLanguage(before);
}

} // namespace Gallery

GalleryContext::GalleryContext(QString outputFolder)
    : m_folder(std::move(outputFolder))
{
    QDir().mkpath(m_folder);
}

void GalleryContext::settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void GalleryContext::save(const QString &name, const QImage &image)
{
    const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
    if (image.save(path)) {
        m_written.append(path);
        std::printf("  %s\n", qPrintable(path));
    } else {
        std::fprintf(stderr, "gallery: could not write %s\n", qPrintable(path));
    }
}

void GalleryContext::grab(const QString &name, QWidget *widget)
{
    save(name, widget->grab().toImage());
    checkTexts(name, widget);
}

void GalleryContext::checkTexts(const QString &name, QWidget *widget)
{
    if (!m_checkUntranslated || Preferences::shared().appLanguage() != Preferences::AppLanguage::chinese)
        return;
    static const UntranslatedTexts english;
    QSet<QString> reported;
    for (const QString &text : drawnTexts(widget)) {
        if (!english.isUntranslated(text) || reported.contains(text))
            continue;
        reported.insert(text);
        m_untranslated.append(name + QStringLiteral(": ") + text);
        std::printf("  untranslated: %s\n", qPrintable(text));
    }
}

QImage GalleryContext::grabScreen(const QRect &region)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, region.x(), region.y(), region.width(), region.height()).toImage();
}

void GalleryContext::saveScreen(const QString &name, const QRect &region)
{
    save(name, grabScreen(region));
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->frameGeometry().intersects(region))
            checkTexts(name, window);
}
