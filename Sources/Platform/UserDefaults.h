#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class JsonFileStore;

// Typed key-value settings kept in one JSON file that only the user can read ($XDG_CONFIG_HOME/Tobrel/defaults.json
// for the standard instance). Reads come from memory; every write updates memory at once and is saved in the
// background, in order. Registered defaults live in memory only and answer for keys nothing was stored under.
// Safe to use from any thread.
class UserDefaults {
public:
    static UserDefaults &standard();
    static QString standardFilePath();

    explicit UserDefaults(const QString &filePath);
    ~UserDefaults();

    QString filePath() const;

    void registerDefaults(const QVariantMap &defaults);

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant value(const QString &key) const;
    // Whether a value was stored (registered defaults do not count).
    bool hasStoredValue(const QString &key) const;

    QString string(const QString &key) const; // empty when absent or not text
    bool boolValue(const QString &key) const; // false when absent
    qint64 integer(const QString &key) const; // 0 when absent
    double doubleValue(const QString &key) const;
    QStringList stringList(const QString &key) const;
    QByteArray data(const QString &key) const;

    // Accepts bool, integers, double, QString, QStringList, QByteArray, QVariantList and QVariantMap of those.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Writes pending changes to disk now.
    void synchronize();
    // Drops memory and reads the file again.
    void reload();

private:
    void load();
    void scheduleSave();

    QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_stored;
    QVariantMap m_registered;
    quint64 m_revision = 0;
    std::unique_ptr<JsonFileStore> m_store;
};
