#include "Widgets/CanonicalJSON.h"

#include "Widgets/WidgetManifest.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace CanonicalJSON {

std::optional<QByteArray> number(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (value == 0)
        return QByteArray("0"); // -0 as well
    QByteArray out;
    if (value < 0) {
        out += '-';
        value = -value;
    }
    // The shortest digits that read back as the same double, in scientific form "d.ddde±x".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QByteArray scientific(buffer, int(result.ptr - buffer));
    const int ePos = scientific.indexOf('e');
    QByteArray digits = scientific.left(ePos);
    digits.replace('.', QByteArray());
    const int exponent = scientific.mid(ePos + 1).toInt();
    const int k = int(digits.size());
    const int n = exponent + 1; // value = 0.digits * 10^n
    if (k <= n && n <= 21) {
        out += digits + QByteArray(n - k, '0');
    } else if (0 < n && n <= 21) {
        out += digits.left(n) + '.' + digits.mid(n);
    } else if (-6 < n && n <= 0) {
        out += "0." + QByteArray(-n, '0') + digits;
    } else {
        out += digits.left(1);
        if (k > 1)
            out += '.' + digits.mid(1);
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += QByteArray::number(std::abs(n - 1));
    }
    return out;
}

QByteArray integer(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray string(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

QByteArray boolean(bool value)
{
    return value ? QByteArray("true") : QByteArray("false");
}

bool keyLess(const QString &a, const QString &b)
{
    const QStringView left(a), right(b);
    return std::lexicographical_compare(left.utf16(), left.utf16() + left.size(), right.utf16(),
                                        right.utf16() + right.size());
}

QByteArray object(QList<std::pair<QString, QByteArray>> members)
{
    std::sort(members.begin(), members.end(), [](const auto &a, const auto &b) { return keyLess(a.first, b.first); });
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        out += string(members[i].first);
        out += ':';
        out += members[i].second;
    }
    out += '}';
    return out;
}

QByteArray array(const QList<QByteArray> &elements)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0)
            out += ',';
        out += elements[i];
    }
    out += ']';
    return out;
}

std::optional<QByteArray> value(const JSONValue &value)
{
    switch (value.type()) {
    case JSONValue::Type::string:
        return string(value.string());
    case JSONValue::Type::number:
        return number(value.number());
    case JSONValue::Type::boolean:
        return boolean(value.boolean());
    case JSONValue::Type::null:
        return QByteArray("null");
    case JSONValue::Type::array: {
        QList<QByteArray> elements;
        for (const JSONValue &element : value.array()) {
            auto written = CanonicalJSON::value(element);
            if (!written)
                return std::nullopt;
            elements.append(*written);
        }
        return array(elements);
    }
    case JSONValue::Type::object: {
        QList<std::pair<QString, QByteArray>> members;
        const JSONValue::Object &object = value.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto written = CanonicalJSON::value(it.value());
            if (!written)
                return std::nullopt;
            members.append({it.key(), *written});
        }
        return CanonicalJSON::object(members);
    }
    }
    return std::nullopt;
}

} // namespace CanonicalJSON
