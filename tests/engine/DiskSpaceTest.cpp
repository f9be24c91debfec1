// The free-space check made after a failed write.
#include "engine/DiskSpace.h"
#include "common/TextHelpers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(DiskSpace, SpaceThatCannotBeDeterminedCountsAsFull) {
    EXPECT_TRUE(DiskNearlyFull(L"/no/such/folder/of/sonaverk/x.wav"));
}

TEST(DiskSpace, AFolderWithRoomIsNotFull) {
    testsupport::TempDir dir;
    // The test machine's temporary folder has far more than 0.01 GiB free.
    EXPECT_FALSE(DiskNearlyFull(Utf8ToWide((dir / "x.wav").string())));
}

} // namespace
