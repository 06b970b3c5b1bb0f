#pragma once

#include "Widgets/WidgetInputCapabilities.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The records of a widget as the catalog publishes it. Every record is a plain value with memberwise equality
// and a hash that agrees with it; maps are ordered by key, so the order members arrived in never matters.
// Decoding is strict: a required member that is missing, null or of the wrong JSON type fails the whole record
// (and every record containing it); members the model does not know are dropped. Encoding leaves absent
// optionals out. All of it is pure and may run on any thread.

// Any JSON value, as found inside a command's "parameterSchema". Numbers are doubles, whatever their notation.
class JSONValue {
public:
    enum class Type { string, number, boolean, object, array, null };
    using Object = QMap<QString, JSONValue>;
    using Array = QList<JSONValue>;

    JSONValue() = default; // null
    static JSONValue fromString(const QString &text);
    static JSONValue fromNumber(double number);
    static JSONValue fromBool(bool value);
    static JSONValue fromObject(const Object &object);
    static JSONValue fromArray(const Array &array);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::null; }
    QString string() const { return m_string; }
    double number() const { return m_number; }
    bool boolean() const { return m_bool; }
    const Object &object() const { return m_object; }
    const Array &array() const { return m_array; }

    static JSONValue fromJson(const QJsonValue &value);
    QJsonValue toJson() const;

    friend bool operator==(const JSONValue &a, const JSONValue &b);

private:
    Type m_type = Type::null;
    QString m_string;
    double m_number = 0;
    bool m_bool = false;
    Object m_object;
    Array m_array;
};
size_t qHash(const JSONValue &value, size_t seed = 0);

struct WidgetExecution {
    QString mode;
    friend bool operator==(const WidgetExecution &, const WidgetExecution &) = default;
};

struct WidgetPrivacy {
    bool uploadsMedia = false;
    QString notice;
    friend bool operator==(const WidgetPrivacy &, const WidgetPrivacy &) = default;
};

struct WidgetSignature {
    QString algorithm;
    QString keyID;
    QString value; // base64url text
    friend bool operator==(const WidgetSignature &, const WidgetSignature &) = default;
};

struct WidgetCommandLocalization {
    std::optional<QString> name;
    std::optional<QString> description;
    friend bool operator==(const WidgetCommandLocalization &, const WidgetCommandLocalization &) = default;
};

struct WidgetLocalization {
    std::optional<QString> name;
    std::optional<QString> summary;
    std::optional<QMap<QString, WidgetCommandLocalization>> commands; // keyed by command id
    friend bool operator==(const WidgetLocalization &, const WidgetLocalization &) = default;
};

struct WidgetCommand {
    QString id;
    QString name;
    QString description;
    QStringList inputTypes;
    QStringList inputMimeTypes;
    QStringList outputs; // kind words: "image", "video", "text"
    std::optional<bool> showResultURL;
    QString taskType; // "image.upscale.v1"
    bool requiresUpload = false;
    JSONValue::Object parameterSchema;

    // What the command takes from the user: prompt, mask, how many images and videos.
    WidgetInputCapabilities inputCapabilities() const;

    friend bool operator==(const WidgetCommand &, const WidgetCommand &) = default;
};

// The error of the widget services, shown through errorDescription().
enum class WidgetError { invalidManifest, invalidSignature, unavailable };
QString errorDescription(WidgetError error);

struct WidgetManifest {
    qint64 schemaVersion = 0;
    QString id;
    QString version;
    QString name;
    QString summary;
    QString author;
    // The icon address exactly as the catalog wrote it: the text is part of the signed message, and QUrl would
    // normalise it (letter case of scheme and host, percent escapes). Decoding checks that it parses as a URL.
    std::optional<QString> iconURL;
    bool official = false;
    WidgetExecution execution;
    QList<WidgetCommand> commands;
    WidgetPrivacy privacy;
    QString minimumTobrelVersion;
    QString updatedAt; // publication time as text, never parsed
    WidgetSignature signature;
    std::optional<QMap<QString, WidgetLocalization>> localizations; // keyed by language tag
    std::optional<qint64> creditCost; // absent means one credit

    // Strict decoding of one manifest document; nothing on any violation.
    static std::optional<WidgetManifest> fromJSON(const QByteArray &json);
    // The same from a parsed value; `error`, when given, names the first offending member ("commands[0].taskType:
    // missing").
    static std::optional<WidgetManifest> fromJSONValue(const QJsonValue &value, QString *error = nullptr);
    QByteArray toJSON() const; // compact
    QJsonObject toJSONObject() const;

    // The canonical JSON without the top-level "signature", over which the catalog signs: members of every object
    // sorted by key (UTF-16 code units), no whitespace, "/" and non-ASCII characters written as they are, only
    // the quotation mark, the backslash and control characters escaped, integral numbers without a fraction.
    // Nothing when the manifest holds a number that JSON cannot carry (infinite or NaN).
    std::optional<QByteArray> unsignedJSON() const;

    QUrl iconAddress() const; // iconURL as a URL; empty when absent
    qint64 effectiveCreditCost() const; // absent counts as 1, a negative cost as 0

    // Display values in the interface language; see WidgetManifestLocalization.cpp.
    static QStringList preferredLanguageTags();
    QString displayName() const;
    QString displaySummary() const;
    WidgetCommand localized(const WidgetCommand &command) const;
    QList<WidgetCommand> localizedCommands() const;
    std::optional<WidgetCommand> localizedCommand(const QString &id) const;
    QString creditCostLabel() const;
    QString searchableText() const;

    friend bool operator==(const WidgetManifest &, const WidgetManifest &) = default;

private:
    const WidgetLocalization *localization() const;
};

size_t qHash(const WidgetExecution &value, size_t seed = 0);
size_t qHash(const WidgetPrivacy &value, size_t seed = 0);
size_t qHash(const WidgetSignature &value, size_t seed = 0);
size_t qHash(const WidgetCommandLocalization &value, size_t seed = 0);
size_t qHash(const WidgetLocalization &value, size_t seed = 0);
size_t qHash(const WidgetCommand &value, size_t seed = 0);
size_t qHash(const WidgetManifest &value, size_t seed = 0);
