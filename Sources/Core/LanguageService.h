#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The texts of the interface in the chosen language. Keys are the English wording; the tables are the
// Localizable.strings resources of en.lproj and zh-Hans.lproj. A missing Chinese text falls back to English, then
// to the key, so a label is never empty. Any thread.
class LanguageService {
public:
    static QString translation(const QString &key);
    static QString tr(const char *key) { return translation(QString::fromUtf8(key)); }

    // Parses the text of a .strings table ("key" = "value"; with C comments). Nothing when it is malformed.
    static std::optional<QMap<QString, QString>> parseStrings(const QByteArray &contents);

    // Candidate table files for a language code, in lookup order.
    static QStringList candidatePaths(const QString &code);

    // Looks for the tables only in `folder` (<folder>/<code>.lproj/Localizable.strings) and forgets the cached
    // table; an empty folder goes back to the application's resources. For tools and tests.
    static void setTableFolder(const QString &folder);

private:
    static std::optional<QMap<QString, QString>> loadStrings(const QString &code);
};

// True when the text, trimmed, is non-empty and not "null", "nil" or "<null>" in any letter case.
bool isDisplayableValue(const QString &text);
