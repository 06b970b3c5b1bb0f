#include "Media/MeasuredVideoLengths.h"

#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

// A player's measure of a file is kept across runs of the program, for that file as it was measured only: a file
// written again, or one gone, has none. A store file that does not parse is kept aside, not written over.
TEST(MeasuredVideoLengthsTest, AMeasureOutlivesTheProcessForTheFileAsItWas)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("measured-lengths"));
    const QString store = folder + QStringLiteral("/video-lengths.json");
    const QString clip = TestEnvironment::writeFile(folder + QStringLiteral("/clip.mp4"), "frames");
    const QString other = TestEnvironment::writeFile(folder + QStringLiteral("/other.mp4"), "frames");
    {
        MeasuredVideoLengths lengths(store);
        lengths.record(clip, 5.0);
        lengths.record(other, 7.5);
        lengths.record(folder + QStringLiteral("/missing.mp4"), 3.0);
        lengths.record(other, std::nan(""));
        lengths.waitUntilSaved();
        EXPECT_EQ(lengths.length(folder + QStringLiteral("/./clip.mp4")), 5.0);
        EXPECT_FALSE(lengths.length(folder + QStringLiteral("/missing.mp4")));
    }
    MeasuredVideoLengths again(store);
    EXPECT_EQ(again.length(clip), 5.0);
    EXPECT_EQ(again.length(other), 7.5);
    QFile written(other);
    ASSERT_TRUE(written.open(QIODevice::Append));
    written.write("more frames");
    written.close();
    EXPECT_FALSE(again.length(other)) << "a file written again is another video";

    TestEnvironment::writeFile(store, "{ not json");
    MeasuredVideoLengths broken(store);
    EXPECT_FALSE(broken.length(clip));
    EXPECT_TRUE(QFile::exists(store + QStringLiteral(".corrupt")));
}
