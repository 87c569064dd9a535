// The content client's Android flavour, which the Android layer switches on
// when it loads: API level 19 and the Date header the Java side sets.
#include "World/Client/TrelvoWorldClientCURL.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace world {
namespace {

TEST(WorldAndroidFlavour, ApiLevelAndDateFollowTheFlavour)
{
    TrelvoWorldClientCURL client;
    client.setDate("Tue, 01 Jan 2030 00:00:00 GMT");
    EXPECT_EQ(clientAPILevel(), 18);
    EXPECT_NE(client.getCurrentRFC1123Date(), "Tue, 01 Jan 2030 00:00:00 GMT");
    setAndroidFlavour(true);
    EXPECT_EQ(clientAPILevel(), 19);
    EXPECT_EQ(client.getCurrentRFC1123Date(), "Tue, 01 Jan 2030 00:00:00 GMT");
    setAndroidFlavour(false);
    EXPECT_EQ(clientAPILevel(), 18);
}

}  // namespace
}  // namespace world
}  // namespace trelvo
