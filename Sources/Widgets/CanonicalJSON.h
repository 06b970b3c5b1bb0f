#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class JSONValue;

// The writer of the canonical JSON that widget signatures cover. It follows the JSON Canonicalization Scheme
// (RFC 8785), so a signer in any language can reproduce the bytes: no whitespace; object members sorted by the
// UTF-16 code units of their keys; strings in UTF-8 with "/" and non-ASCII characters as they are, escaping only
// the quotation mark, the backslash (\" \\) and control characters (\b \t \n \f \r, else \u00xx); numbers as
// ECMAScript writes them (integral values below 1e21 as plain integers, the shortest text that reads back as
// the same double otherwise, exponent form outside 1e-6..1e21). Pure; any thread.
namespace CanonicalJSON {

// Nothing for infinite or NaN values, which JSON cannot carry.
std::optional<QByteArray> number(double value);
QByteArray integer(qint64 value);
QByteArray string(const QString &text);
QByteArray boolean(bool value);
// Members are (key, already canonical value); they are sorted here.
QByteArray object(QList<std::pair<QString, QByteArray>> members);
QByteArray array(const QList<QByteArray> &elements);
std::optional<QByteArray> value(const JSONValue &value);

// The canonical key order: UTF-16 code units, as RFC 8785 sorts.
bool keyLess(const QString &a, const QString &b);

} // namespace CanonicalJSON
