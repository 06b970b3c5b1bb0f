#include "Core/LanguageService.h"

#include "Core/Preferences.h"
#include "Platform/SystemLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_cacheMutex;
std::optional<QMap<QString, QString>> g_cachedDict;
std::optional<QString> g_cachedLang;
QString g_tableFolder;

void logLine(const QString &message)
{
    SystemLog::write(SystemLog::Level::Notice, QStringLiteral("LanguageService"),
                     QStringLiteral("[LanguageService] ") + message);
}

class StringsParser {
public:
    explicit StringsParser(const QString &text)
        : m_text(text)
    {
    }

    std::optional<QMap<QString, QString>> parse()
    {
        QMap<QString, QString> table;
        for (;;) {
            if (!skipSpaceAndComments())
                return std::nullopt;
            if (atEnd())
                return table;
            auto key = readString();
            if (!key || !skipSpaceAndComments() || !consume(QLatin1Char('=')) || !skipSpaceAndComments())
                return std::nullopt;
            auto value = readString();
            if (!value || !skipSpaceAndComments() || !consume(QLatin1Char(';')))
                return std::nullopt;
            table.insert(*key, *value);
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }

    bool consume(QChar c)
    {
        if (atEnd() || m_text.at(m_pos) != c)
            return false;
        ++m_pos;
        return true;
    }

    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos);
            if (c.isSpace() || c == QChar(0xFEFF)) {
                ++m_pos;
            } else if (m_text.mid(m_pos, 2) == QLatin1String("/*")) {
                const int end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                if (end < 0)
                    return false;
                m_pos = end + 2;
            } else if (m_text.mid(m_pos, 2) == QLatin1String("//")) {
                const int end = m_text.indexOf(QLatin1Char('\n'), m_pos);
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    std::optional<QString> readString()
    {
        if (!consume(QLatin1Char('"')))
            return std::nullopt;
        QString out;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out.append(c);
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case 'n':
                out.append(QLatin1Char('\n'));
                break;
            case 't':
                out.append(QLatin1Char('\t'));
                break;
            case 'r':
                out.append(QLatin1Char('\r'));
                break;
            case 'U':
            case 'u': {
                bool ok = false;
                const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
                if (!ok || m_pos + 4 > m_text.size())
                    return std::nullopt;
                out.append(QChar(char16_t(code)));
                m_pos += 4;
                break;
            }
            default:
                out.append(e);
            }
        }
        return std::nullopt;
    }

    const QString m_text;
    int m_pos = 0;
};

} // namespace

std::optional<QMap<QString, QString>> LanguageService::parseStrings(const QByteArray &contents)
{
    QString text;
    if (contents.startsWith("\xFF\xFE") || contents.startsWith("\xFE\xFF"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(contents.constData() + 2),
                                  (contents.size() - 2) / 2);
    else
        text = QString::fromUtf8(contents);
    return StringsParser(text).parse();
}

QStringList LanguageService::candidatePaths(const QString &code)
{
    const QString tail = code + QStringLiteral(".lproj/Localizable.strings");
    {
        QMutexLocker lock(&g_cacheMutex);
        if (!g_tableFolder.isEmpty())
            return {g_tableFolder + QLatin1Char('/') + tail};
    }
    QStringList paths{QStringLiteral(":/") + tail};
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    paths << appDir + QStringLiteral("/Resources/") + tail << appDir + QStringLiteral("/../Resources/") + tail
          << appDir + QStringLiteral("/../../Resources/") + tail;
    return paths;
}

void LanguageService::setTableFolder(const QString &folder)
{
    QMutexLocker lock(&g_cacheMutex);
    g_tableFolder = folder;
    g_cachedDict.reset();
    g_cachedLang.reset();
}

std::optional<QMap<QString, QString>> LanguageService::loadStrings(const QString &code)
{
    for (const QString &path : candidatePaths(code)) {
        if (!QFileInfo::exists(path))
            continue;
        QFile file(path);
        std::optional<QMap<QString, QString>> table;
        if (file.open(QIODevice::ReadOnly))
            table = parseStrings(file.readAll());
        logLine(QStringLiteral("Loaded %1 strings for %2 from %3").arg(table ? table->size() : 0).arg(code, path));
        return table;
    }
    logLine(QStringLiteral("Failed to find Localizable.strings for: ") + code);
    return std::nullopt;
}

QString LanguageService::translation(const QString &key)
{
    const bool chinese = Preferences::shared().appLanguage() == Preferences::AppLanguage::chinese;
    const QString code = chinese ? QStringLiteral("zh-Hans") : QStringLiteral("en");
    std::optional<QMap<QString, QString>> table;
    bool cached = false;
    {
        QMutexLocker lock(&g_cacheMutex);
        cached = g_cachedLang == code;
        if (cached)
            table = g_cachedDict;
    }
    if (!cached) {
        // Load outside the lock; the table and its code are replaced together.
        table = loadStrings(code);
        QMutexLocker lock(&g_cacheMutex);
        g_cachedDict = table;
        g_cachedLang = code;
    }
    if (table && !table->isEmpty()) {
        const QString value = table->value(key);
        if (!value.isEmpty())
            return value;
    }
    if (!chinese)
        return key;
    const auto english = loadStrings(QStringLiteral("en"));
    if (english) {
        const QString value = english->value(key);
        if (!value.isEmpty())
            return value;
    }
    return key;
}

bool isDisplayableValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QString lower = trimmed.toLower();
    return lower != QLatin1String("null") && lower != QLatin1String("nil") && lower != QLatin1String("<null>");
}
