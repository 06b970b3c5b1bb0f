#pragma once

#include <QJsonValue>
#include <QString>

// Values written into page scripts. json() is the one way to put data into a script: compact JSON with every "/"
// written as "\/", so a value can never close the <script> element it sits in.
namespace ScriptLiteral {

QString json(const QJsonValue &value);

} // namespace ScriptLiteral
