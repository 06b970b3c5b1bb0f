#pragma once

#include <QLocale>
#include <QString>

// File sizes as the interface shows them: decimal units (1 KB = 1000 bytes), whole kilobytes, one decimal for
// megabytes and two from gigabytes up, trailing zeros dropped ("532 bytes", "12 KB", "1.5 MB", "2.31 GB").
// Digits follow the locale passed in; the words follow the interface language. Any thread.
class ByteCountFormat {
public:
    ByteCountFormat() = delete;

    static QString file(qint64 bytes, const QLocale &locale = QLocale());
};
