#include "Web/ScriptLiteral.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString ScriptLiteral::json(const QJsonValue &value)
{
    QByteArray text;
    if (value.isObject()) {
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // A scalar: wrap it in an array and take the element's text back out.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        text = wrapped.mid(1, wrapped.size() - 2);
    }
    // "/" only ever occurs inside JSON strings, where "\/" means the same.
    text.replace('/', "\\/");
    return QString::fromUtf8(text);
}
