// The settings file: any bytes at defaults.json load (or are set aside) and every typed read answers.
#include "FuzzSupport.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>

TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = QDir::homePath() + QStringLiteral("/settings");
    static const bool made = QDir().mkpath(folder);
    (void)made;
    const QString path = folder + QStringLiteral("/defaults.json");
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(FuzzSupport::bytes(data, size)) != qint64(size))
        return 0;
    file.close();
    UserDefaults defaults(path);
    for (const char *key : {"a", "$data", "com.tobrel.language", ""}) {
        const QString name = QString::fromLatin1(key);
        defaults.value(name);
        defaults.string(name);
        defaults.boolValue(name);
        defaults.integer(name);
        defaults.doubleValue(name);
        defaults.stringList(name);
        defaults.data(name);
    }
    return 0;
}
