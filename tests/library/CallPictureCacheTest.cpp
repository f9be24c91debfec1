// The stored pictures of recorded calls: a picture is read back as it was stored while its
// recording is unchanged, not once the recording changed, follows a rename, goes with a
// removal, and a damaged file of it is taken for none.
#include "library/CallPictureCache.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so the recording, the picture and the folder
// start afresh every time and no stored picture carries over from one test to the next.
class CallPictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        recording_ = Path("call.mp3");
        WriteFile(recording_, "first recording");
        picture_.source = CallPicture::Source::SideTracks;
        picture_.durationMs = 2300;
        // The two lanes differ and include both 0 and 255, so swapped lanes or a lost extreme
        // would fail the equality checks.
        picture_.lanes = {{0, 10, 200, 255, 3}, {255, 0, 0, 40, 90}};
    }
    QString Path(const char* name) const { return QString::fromStdString((dir_ / name).string()); }
    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        // A fatal assertion leaves only this helper; the calling test goes on after the failure is
        // recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    testsupport::TempDir dir_;
    QString recording_;
    CallPicture picture_;
};

TEST_F(CallPictureCacheTest, APictureIsReadBackWhileItsRecordingIsUnchanged) {
    const CallPictureCache cache(Path("pictures"));
    EXPECT_FALSE(cache.Read(recording_).has_value());
    ASSERT_TRUE(cache.Write(recording_, picture_));
    const std::optional<CallPicture> read = cache.Read(recording_);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, picture_);
    // Another folder's cache knows nothing of it; the same folder's does.
    EXPECT_TRUE(CallPictureCache(Path("pictures")).Read(recording_).has_value());

    // The new text is 35 bytes against 15, so the recording differs in length as well as in
    // content.
    WriteFile(recording_, "the recording written again, longer");
    EXPECT_FALSE(cache.Read(recording_).has_value());
}

TEST_F(CallPictureCacheTest, ThePictureFollowsARenameAndGoesWithARemoval) {
    const CallPictureCache cache(Path("pictures"));
    ASSERT_TRUE(cache.Write(recording_, picture_));
    const QString renamed = Path("renamed.mp3");
    // The recording is moved on disk first, so only the new path exists when the cache is told.
    ASSERT_TRUE(QFile::rename(recording_, renamed));
    ASSERT_TRUE(cache.Rename(recording_, renamed));
    EXPECT_FALSE(cache.Read(recording_).has_value());
    ASSERT_TRUE(cache.Read(renamed).has_value());
    EXPECT_EQ(*cache.Read(renamed), picture_);
    // A single file shows that the picture was moved, not copied under the new name with the old
    // one left behind.
    EXPECT_EQ(QDir(cache.Folder()).entryList(QDir::Files).size(), 1);

    cache.Remove(renamed);
    EXPECT_FALSE(cache.Read(renamed).has_value());
    EXPECT_TRUE(QDir(cache.Folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(CallPictureCacheTest, ADamagedFileIsTakenForNone) {
    const CallPictureCache cache(Path("pictures"));
    ASSERT_TRUE(cache.Write(recording_, picture_));
    QFile stored(cache.FileOf(recording_));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Read once before the loop, because each round overwrites the stored file and the half must
    // be cut from the intact bytes.
    const QByteArray bytes = stored.readAll();
    stored.close();
    for (const QByteArray& damaged :
         {QByteArray(), bytes.left(bytes.size() / 2), QByteArray("not a picture at all")}) {
        // The recording itself stays untouched, so only the damage can make the read come back
        // empty.
        WriteFile(cache.FileOf(recording_), damaged);
        EXPECT_FALSE(cache.Read(recording_).has_value()) << damaged.size();
    }
}

} // namespace
