#pragma once

#include "Web/ContentSecurityPolicy.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The anchor pages of the markdown benchmarks: rendered HTML in the markdown pages' style sheet, as a plain web
// view loads it from a file, with nothing of ours around it.
namespace BenchPages {

inline QByteArray staticPage(const QString &html)
{
    QFile style(QStringLiteral(":/web/pages/markdown-page.css"));
    style.open(QIODevice::ReadOnly);
    return (QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n") + ContentSecurityPolicy::metaElement()
            + QStringLiteral("\n<style>\n") + QString::fromUtf8(style.readAll())
            + QStringLiteral("</style>\n</head>\n<body>\n<div id=\"rendered\">") + html
            + QStringLiteral("</div>\n</body>\n</html>\n"))
        .toUtf8();
}

} // namespace BenchPages
