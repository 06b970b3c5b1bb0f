#include "App/RequestRouting.h"

#include <gtest/gtest.h>

using Kind = MediaInfo::Kind;
using Mode = MediaRoute::InspectMode;
using Target = MediaRoute::Target;

TEST(RequestRouting, FolderHints)
{
    const struct {
        const char *name;
        const char *file;
        const char *hint;
    } rows[] = {
        {"home folder itself", "/h/a.png", "~"},
        {"below home", "/h/Desktop/a.png", "~/Desktop"},
        {"sibling that only starts like home", "/home2/x/a.png", "/home2/x"},
        {"24 characters kept whole", "/h/abcdefghijk/mnopqrstuv/a.png", "~/abcdefghijk/mnopqrstuv"},
        {"25 characters shortened", "/h/abcdefghijk/mnopqrstuvw/a.png", "…/abcdefghijk/mnopqrstuvw"},
        {"four levels below home", "/h/Projects/Clients/Acme/Renders/a.png", "…/Acme/Renders"},
        {"long but only two components", "/averyveryverylongfolder/andanotherlongone/a.png",
         "/averyveryverylongfolder/andanotherlongone"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(RequestRouting::disambiguationHint(QUrl::fromLocalFile(QString::fromUtf8(row.file)),
                                                     QStringLiteral("/h")),
                  QString::fromUtf8(row.hint))
            << row.name;
    }
}

TEST(RequestRouting, FairMergeTakesEveryNameBeforeAnyNameTwice)
{
    using Order = QList<QPair<int, int>>;
    EXPECT_EQ(RequestRouting::fairMergeOrder({3, 1}, 0), (Order{{0, 0}, {1, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(RequestRouting::fairMergeOrder({5, 5}, 20), (Order{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_TRUE(RequestRouting::fairMergeOrder({5, 5}, 24).isEmpty());
    EXPECT_EQ(RequestRouting::fairMergeOrder({0, 2}, 0), (Order{{1, 0}, {1, 1}}));
    EXPECT_EQ(RequestRouting::fairMergeOrder({24, 24}, 0).size(), 24);
}

TEST(RequestRouting, RoutesByKinds)
{
    const struct {
        const char *name;
        QList<Kind> kinds;
        Target target;
        std::optional<Mode> mode;
    } rows[] = {
        {"nothing", {}, Target::none, std::nullopt},
        {"one image", {Kind::image}, Target::imageInspector, Mode::focus},
        {"two images", {Kind::image, Kind::image}, Target::imageInspector, Mode::compare},
        {"three images", {Kind::image, Kind::image, Kind::image}, Target::imageInspector, Mode::focus},
        {"videos only", {Kind::video, Kind::video}, Target::videoCompare, std::nullopt},
        {"image and PDF", {Kind::image, Kind::pdf}, Target::imageInspector, Mode::browse},
        {"video and folder", {Kind::video, Kind::folder}, Target::imageInspector, Mode::browse},
        {"documents", {Kind::pdf, Kind::markdown}, Target::previewPanel, std::nullopt},
        {"web page", {Kind::webPage}, Target::previewPanel, std::nullopt},
    };
    for (const auto &row : rows) {
        const MediaRoute route = RequestRouting::routeFor(row.kinds);
        EXPECT_EQ(route.target, row.target) << row.name;
        EXPECT_EQ(route.mode, row.mode) << row.name;
    }
}

TEST(RequestRouting, ProtectedFoldersArePlainPrefixes)
{
    const QString home = QStringLiteral("/h");
    EXPECT_TRUE(RequestRouting::isUnderProtectedDirectory(QUrl::fromLocalFile("/h/Downloads/a.pdf"), home));
    EXPECT_TRUE(RequestRouting::isUnderProtectedDirectory(QUrl::fromLocalFile("/h/Library2/a.pdf"), home));
    EXPECT_FALSE(RequestRouting::isUnderProtectedDirectory(QUrl::fromLocalFile("/h/Pictures/a.pdf"), home));
    EXPECT_FALSE(RequestRouting::isUnderProtectedDirectory(QUrl("https://h/Desktop/a.pdf"), home));
}

TEST(RequestRouting, BatchIdentityCleansFilePaths)
{
    EXPECT_EQ(RequestRouting::batchIdentity(QUrl::fromLocalFile("/h/x/../a.png")),
              RequestRouting::batchIdentity(QUrl::fromLocalFile("/h/./a.png")));
}
