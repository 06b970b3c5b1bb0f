#include "Media/FileTypeIcon.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

namespace {

MediaInfo item(MediaInfo::Kind kind, const QString &name)
{
    return MediaInfo(QUrl::fromLocalFile(QStringLiteral("/home/u/") + name), true, kind);
}

bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

TEST(FileTypeIconTest, StyleFollowsKindAndExtension)
{
    using Kind = MediaInfo::Kind;
    struct Row {
        const char *name;
        MediaInfo info;
        const char *fill;
        QString badge;
        double scale;
        QFont::Weight weight;
    };
    const Row rows[] = {
        {"image", item(Kind::image, QStringLiteral("a.png")), "#8770ad", QStringLiteral("IMG"), 0.28, QFont::Bold},
        {"video", item(Kind::video, QStringLiteral("a.mp4")), "#c76e69", QStringLiteral("\u25B6"), 0.42, QFont::Bold},
        {"pdf", item(Kind::pdf, QStringLiteral("a.pdf")), "#b85c52", QStringLiteral("PDF"), 0.32, QFont::ExtraBold},
        {"upper-case JSON takes the json row", item(Kind::text, QStringLiteral("DATA.JSON")), "#ccb352",
            QStringLiteral("{ }"), 0.36, QFont::ExtraBold},
        {"log falls back by length", item(Kind::text, QStringLiteral("server.log")), "#6b7585", QStringLiteral("LOG"),
            0.28, QFont::Bold},
        {"six letters shortened, scaled by the whole", item(Kind::text, QStringLiteral("app.config")), "#6b7585",
            QStringLiteral("CONF"), 0.22, QFont::Bold},
        {"text without extension", item(Kind::text, QStringLiteral("README")), "#6b7585", QStringLiteral("TXT"), 0.28,
            QFont::Bold},
        {"other without extension", item(Kind::other, QStringLiteral("Makefile")), "#757a85", QStringLiteral("FILE"),
            0.22, QFont::Bold},
        {"other with two letters", item(Kind::other, QStringLiteral("a.gz")), "#757a85", QStringLiteral("GZ"), 0.34,
            QFont::Bold},
        {"folder", item(Kind::folder, QStringLiteral("Docs")), "#668cb8", QString::fromUcs4(U"\U0001F4C1"), 0.38,
            QFont::Bold},
    };
    for (const Row &row : rows) {
        const FileTypeIcon::Style style = FileTypeIcon::style(row.info);
        EXPECT_EQ(style.fillColor.name(), QString::fromLatin1(row.fill)) << row.name;
        EXPECT_EQ(style.badge, row.badge) << row.name;
        EXPECT_DOUBLE_EQ(style.fontScale, row.scale) << row.name;
        EXPECT_EQ(style.weight, row.weight) << row.name;
    }
    EXPECT_EQ(
        FileTypeIcon::style(item(Kind::text, QStringLiteral("a.json"))).textColor.name(), QStringLiteral("#2e2e2e"));
}

TEST(FileTypeIconTest, TileInsetComesFromTheWidthOnBothAxes)
{
    const MediaInfo info = item(MediaInfo::Kind::pdf, QStringLiteral("wide.pdf"));
    const QImage image = FileTypeIcon::makeImage(info, QSizeF(200, 100));
    ASSERT_EQ(image.size(), QSize(200, 100));
    const QColor fill = FileTypeIcon::style(info).fillColor;
    // The tile spans x 22…178 and y 22…78: margins of 11 % of the width, also above and below.
    EXPECT_EQ(image.pixelColor(10, 50).alpha(), 0);
    EXPECT_EQ(image.pixelColor(100, 18).alpha(), 0);
    EXPECT_EQ(image.pixelColor(100, 82).alpha(), 0);
    EXPECT_TRUE(near(image.pixelColor(30, 50), fill)) << image.pixelColor(30, 50).name().toStdString();
    // The top band lightens, the bottom band darkens.
    EXPECT_GT(image.pixelColor(60, 25).lightness(), fill.lightness());
    EXPECT_LT(image.pixelColor(60, 76).lightness(), fill.lightness());

    const QImage sharp = FileTypeIcon::makeImage(info, QSizeF(48, 48), 2.0);
    EXPECT_EQ(sharp.size(), QSize(96, 96));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(48, 48));
}

TEST(FileTypeIconTest, BadgeFontHasAFloorOfTenPoints)
{
    const FileTypeIcon::Style style = FileTypeIcon::style(item(MediaInfo::Kind::other, QStringLiteral("a.conf")));
    EXPECT_DOUBLE_EQ(FileTypeIcon::badgeFontSize(style, 32), 10.0);
    EXPECT_DOUBLE_EQ(FileTypeIcon::badgeFontSize(style, 220), 0.22 * 220);
}

TEST(FileTypeIconTest, RendersEveryKindForALook)
{
    using Kind = MediaInfo::Kind;
    const QList<MediaInfo> items = {
        item(Kind::image, QStringLiteral("a.png")),
        item(Kind::video, QStringLiteral("a.mov")),
        item(Kind::markdown, QStringLiteral("a.md")),
        item(Kind::text, QStringLiteral("a.json")),
        item(Kind::text, QStringLiteral("a.xml")),
        item(Kind::text, QStringLiteral("a.html")),
        item(Kind::text, QStringLiteral("a.css")),
        item(Kind::text, QStringLiteral("a.js")),
        item(Kind::text, QStringLiteral("a.ts")),
        item(Kind::text, QStringLiteral("a.py")),
        item(Kind::text, QStringLiteral("a.swift")),
        item(Kind::text, QStringLiteral("app.config")),
        item(Kind::pdf, QStringLiteral("a.pdf")),
        item(Kind::webPage, QStringLiteral("index")),
        item(Kind::other, QStringLiteral("a.zip")),
        item(Kind::folder, QStringLiteral("Docs")),
    };
    const int cell = 128;
    QImage sheet(cell * 8, cell * 2 + 48 + 96, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(30, 30, 32));
    QPainter painter(&sheet);
    for (int i = 0; i < items.size(); ++i) {
        const QImage icon = FileTypeIcon::makeImage(items[i], QSizeF(cell, cell));
        EXPECT_FALSE(icon.isNull());
        painter.drawImage(QPointF((i % 8) * cell, (i / 8) * cell), icon);
    }
    for (int i = 0; i < 8; ++i)
        painter.drawImage(QPointF(i * 48, cell * 2), FileTypeIcon::makeImage(items[i * 2], QSizeF(48, 48), 2.0));
    painter.drawImage(QPointF(0, cell * 2 + 48), FileTypeIcon::makeImage(items[12], QSizeF(200, 96)));
    painter.end();
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/test-output");
    QDir().mkpath(folder);
    EXPECT_TRUE(sheet.save(folder + QStringLiteral("/file-type-icons.png")));
}
