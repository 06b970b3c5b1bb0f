#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

// The gallery's pages register themselves with TOBREL_GALLERY_PAGE; each renders one or more PNG files.
class GalleryContext {
public:
    explicit GalleryContext(QString outputFolder);

    // Lets the event loop run for `ms` (windows map, paint and settle).
    void settle(int ms = 250);
    void save(const QString &name, const QImage &image);
    // A picture of the widget as it paints itself (no screen needed).
    void grab(const QString &name, QWidget *widget);
    // A picture of the screen region, with everything that is on screen there.
    QImage grabScreen(const QRect &region);
    void saveScreen(const QString &name, const QRect &region);
    QStringList written() const { return m_written; }
    QString outputFolder() const { return m_folder; }

    // With the check on, every picture taken while the interface language is Chinese is looked through for
    // English texts that have a translation (DrawnText.h); each one found is kept as "picture: text".
    void setCheckUntranslated(bool check) { m_checkUntranslated = check; }
    QStringList untranslated() const { return m_untranslated; }

private:
    void checkTexts(const QString &name, QWidget *widget);

    QString m_folder;
    QStringList m_written;
    bool m_checkUntranslated = false;
    QStringList m_untranslated;
};

namespace Gallery {
using Page = std::function<void(GalleryContext &)>;
// Runs `draw` once in each interface language, with the suffix its pictures take ("-en", "-zh"), and puts the
// language back afterwards.
void inBothLanguages(const std::function<void(const QString &suffix)> &draw);
bool add(const QString &name, Page page);
QList<std::pair<QString, Page>> pages();
} // namespace Gallery

#define TOBREL_GALLERY_CONCAT2(a, b) a##b
#define TOBREL_GALLERY_CONCAT(a, b) TOBREL_GALLERY_CONCAT2(a, b)
#define TOBREL_GALLERY_PAGE(name, function)                                                                        \
    static const bool TOBREL_GALLERY_CONCAT(galleryPage, __LINE__) = Gallery::add(QStringLiteral(name), function)
