// Renders every registered gallery page to PNG files.
//   tobrel-gallery [--out FOLDER] [--language en|zh-Hans] [--check-untranslated] [NAME-FILTER...]
// --check-untranslated shows every page in Chinese (pages that draw both languages still do) and fails, listing
// them, when a picture shows an English text that has a translation.
#include "Gallery.h"

#include "Core/Preferences.h"
#include "Platform/Theme.h"
#include "Web/WebPageScheme.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

#include <unistd.h>

int main(int argc, char **argv)
{
    // Pictures show the full motion design unless the caller asks otherwise.
    qputenv("TOBREL_REDUCE_MOTION", qgetenv("TOBREL_REDUCE_MOTION").isEmpty() ? "0" : qgetenv("TOBREL_REDUCE_MOTION"));
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebPageScheme::registerScheme();
    QApplication app(argc, argv);
    Theme::apply(Theme::Appearance::Dark);
    QString out = QDir::current().filePath(QStringLiteral("gallery"));
    QStringList filters;
    bool checkUntranslated = false;
    QString language;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--out") && i + 1 < arguments.size())
            out = arguments[++i];
        else if (arguments[i] == QLatin1String("--language") && i + 1 < arguments.size())
            language = arguments[++i];
        else if (arguments[i] == QLatin1String("--check-untranslated"))
            checkUntranslated = true;
        else
            filters.append(arguments[i]);
    }
    if (checkUntranslated && language.isEmpty())
        language = QStringLiteral("zh-Hans");
    if (!language.isEmpty())
        Preferences::shared().setAppLanguage(language == QLatin1String("zh-Hans") ? Preferences::AppLanguage::chinese
                                                                                 : Preferences::AppLanguage::english);
    GalleryContext context(out);
    context.setCheckUntranslated(checkUntranslated);
    int pages = 0;
    for (const auto &[name, page] : Gallery::pages()) {
        bool wanted = filters.isEmpty();
        for (const QString &filter : filters)
            wanted = wanted || name.contains(filter, Qt::CaseInsensitive);
        if (!wanted)
            continue;
        std::printf("%s\n", qPrintable(name));
        std::fflush(stdout);
        page(context);
        ++pages;
    }
    std::printf("gallery: %d pages, %lld pictures in %s\n", pages, qlonglong(context.written().size()),
                qPrintable(out));
    if (checkUntranslated) {
        for (const QString &finding : context.untranslated())
            std::fprintf(stderr, "untranslated: %s\n", qPrintable(finding));
        std::printf("gallery: %lld untranslated texts\n", qlonglong(context.untranslated().size()));
        if (!context.untranslated().isEmpty())
            return 1;
    }
    return context.written().isEmpty() ? 1 : 0;
}
