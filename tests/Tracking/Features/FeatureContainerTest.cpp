/*
 * Checks two feature containers, one that keeps features in an indexed sequence and one that keeps
 * them in order under unique ids. In both, add returns an iterator to a new feature with its own
 * descriptor, or the end iterator once the capacity is reached. The capacity is a limit apart from
 * the size: it can be set below the size, or fixed to it, without removing features. Further tests
 * convert the first kind into the second and check that copies get new descriptors and which ids
 * are kept or drawn.
 */
#include "Tracking/Features/FeatureContainer.h"

#include <gtest/gtest.h>

#include <set>

using namespace trelvo::tracking;

namespace {

// add() must be called before end() is taken: the add moves the end.
template <class C>
bool added(C& c)
{
    // Two statements fix the order. In a single comparison the operands could be evaluated either
    // way round, and an end taken too early would be stale.
    auto it = c.add();
    return it != c.features.end();
}

TEST(FeatureContainerTest, AddUpToCapacityKeepsAddressesAndThenRefuses)
{
    const int capacities[] = {0, 1, 5, 2000};
    for (int cap : capacities) {
        SCOPED_TRACE(cap);
        FeatureContainer<Feature2D> c(3, cap);
        EXPECT_EQ(c.capacity, cap);
        EXPECT_EQ(c.descriptorType, 3);
        const Feature2D* first = nullptr;
        for (int i = 0; i < cap; ++i) {
            auto it = c.add();
            ASSERT_NE(it, c.features.end());
            ASSERT_NE(it->descriptor, nullptr);
            EXPECT_EQ(it->descriptor->getType(), 3);
            it->x = static_cast<float>(i);
            if (i == 0)
                first = &*it;
        }
        // With capacity 0 nothing was added, and features[0] would be out of range.
        if (cap > 0) {
            // The first feature has not moved while the container filled up, so pointers to
            // features hold until the capacity is changed.
            EXPECT_EQ(first, &c.features[0]);
        }
        ASSERT_EQ(c.size(), cap);
        EXPECT_FALSE(added(c));
        EXPECT_EQ(c.size(), cap);
        for (int i = 0; i < cap; ++i)
            ASSERT_EQ(c.features[i].x, static_cast<float>(i));
    }
}

TEST(FeatureContainerTest, ClearKeepsCapacityAndType)
{
    FeatureContainer<Feature2D> c(4, 2000);
    // The second round shows that clear gives back all 2000 places.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(added(c)) << round << " " << i;
        EXPECT_FALSE(added(c));
        c.clear();
        EXPECT_TRUE(c.empty());
        EXPECT_EQ(c.capacity, 2000);
        EXPECT_EQ(c.descriptorType, 4);
    }
}

TEST(FeatureContainerTest, SetCapacityRaisesAndLowersTheLimit)
{
    FeatureContainer<Feature2D> c(3, 2);
    c.add();
    c.add();
    EXPECT_FALSE(added(c));

    c.setCapacity(4);
    // The address is taken after setCapacity, which may move the features. The two adds that
    // follow must not.
    const Feature2D* first = &c.features[0];
    ASSERT_TRUE(added(c));
    ASSERT_TRUE(added(c));
    EXPECT_FALSE(added(c));
    EXPECT_EQ(first, &c.features[0]);

    c.setCapacity(1);  // below the size: nothing more fits, nothing removed
    EXPECT_FALSE(added(c));
    EXPECT_EQ(c.size(), 4);

    // A negative limit is stored as given and acts like a full container.
    c.setCapacity(-5);
    EXPECT_EQ(c.capacity, -5);
    EXPECT_FALSE(added(c));
}

TEST(FeatureContainerTest, FixCapacityToSizeRefusesFurtherAdds)
{
    FeatureContainer<Feature2D> c(3, 100);
    for (int i = 0; i < 5; ++i)
        c.add()->y = static_cast<float>(i);
    c.fixCapacityToSize();
    EXPECT_EQ(c.capacity, 5);
    // The sequence's own storage shrinks as well, not just the limit. That may move the features,
    // so their values and descriptors are checked again below.
    EXPECT_EQ(c.features.capacity(), 5u);
    EXPECT_FALSE(added(c));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.features[i].y, static_cast<float>(i));
        ASSERT_NE(c.features[i].descriptor, nullptr);
    }
}

TEST(FeatureContainerTest, CopyOwnsItsOwnDescriptors)
{
    FeatureContainer<Feature2D> c(3, 10);
    *c.add()->descriptor->at(0) = 7;
    FeatureContainer<Feature2D> copy(c);
    EXPECT_EQ(copy.capacity, 10);
    EXPECT_EQ(copy.descriptorType, 3);
    ASSERT_EQ(copy.size(), 1);
    EXPECT_NE(copy.features[0].descriptor, c.features[0].descriptor);
    EXPECT_EQ(*copy.features[0].descriptor->at(0), 7);
    *copy.features[0].descriptor->at(0) = 9;
    // Writing 9 through the copy leaves the original's 7, so the descriptor data is not shared.
    EXPECT_EQ(*c.features[0].descriptor->at(0), 7);
    // The copy may still grow to its capacity.
    for (int i = 1; i < 10; ++i)
        ASSERT_TRUE(added(copy));
    EXPECT_FALSE(added(copy));
}

TEST(UniqueFeatureContainerTest, AddDrawsIncreasingIdsUntilFull)
{
    UniqueFeatureContainer<Feature3D> c(3, 3);
    // Starting from 0 also requires the first id to be above 0.
    std::uint64_t last = 0;
    for (int i = 0; i < 3; ++i) {
        auto it = c.add();
        ASSERT_NE(it, c.features.end());
        EXPECT_GT(it->first.getValue(), last);
        last = it->first.getValue();
        EXPECT_EQ(it->second.descriptor->getType(), 3);
    }
    EXPECT_FALSE(added(c));
    EXPECT_EQ(c.size(), 3);

    c.clear();
    EXPECT_EQ(c.capacity, 3);
    // Ids go on after a clear instead of starting again. This add also puts one feature into the
    // container, which the capacity check below counts.
    EXPECT_GT(c.add()->first.getValue(), last);

    c.setCapacity(10);
    c.add();
    c.fixCapacityToSize();
    // Two features were added since the clear, one inside the check above and one after
    // setCapacity, so the limit drops from 10 to 2.
    EXPECT_EQ(c.capacity, 2);
    EXPECT_FALSE(added(c));

    UniqueFeatureContainer<Feature3D> none(3, 0);
    EXPECT_FALSE(added(none));
}

FeatureContainer<Feature2D> threeFeatures()
{
    // Type 4 and capacity 50 differ from the size of 3 and from the targets' own settings, so the
    // tests can tell which value was taken over. The middle feature alone has polarity false.
    FeatureContainer<Feature2D> src(4, 50);
    for (int i = 0; i < 3; ++i) {
        auto it = src.add();
        it->x = 10.0f + i;
        it->y = 20.0f + i;
        it->orientation = static_cast<std::uint8_t>(i);
        it->level = i;
        it->polarity = i != 1;
        *it->descriptor->at(63) = static_cast<std::uint8_t>(i + 1);
    }
    return src;
}

TEST(UniqueFeatureContainerTest, BuiltFromAFeatureContainer)
{
    const FeatureContainer<Feature2D> src = threeFeatures();
    UniqueFeatureContainer<Feature3D> c(src);
    EXPECT_EQ(c.descriptorType, 4);
    // The capacity becomes the number of features, 3, not the source's 50, so the new container is
    // full at once.
    EXPECT_EQ(c.capacity, 3);
    ASSERT_EQ(c.size(), 3);
    int i = 0;
    std::uint64_t previous = 0;
    for (const auto& entry : c.features) {
        SCOPED_TRACE(i);
        if (i > 0) {
            // Ids are drawn one after another in source order, so walking the container by id
            // meets the features in their old order.
            EXPECT_EQ(entry.first.getValue(), previous + 1);
        }
        previous = entry.first.getValue();
        const Feature3D& f = entry.second;
        EXPECT_EQ(f.x, 10.0f + i);
        EXPECT_EQ(f.y, 20.0f + i);
        EXPECT_EQ(f.orientation, i);
        EXPECT_EQ(f.level, i);
        EXPECT_EQ(f.polarity, i != 1);
        EXPECT_EQ(*f.descriptor->at(63), i + 1);
        EXPECT_NE(f.descriptor, src.features[i].descriptor);
        // The source features carry no depth or normal, so these fields keep their defaults.
        EXPECT_EQ(f.z, 0.0f);
        EXPECT_FALSE(f.hasNormal);
        ++i;
    }
    EXPECT_FALSE(added(c));
}

TEST(UniqueFeatureContainerTest, AssignmentsFromBothContainerKinds)
{
    const FeatureContainer<Feature2D> src = threeFeatures();
    UniqueFeatureContainer<Feature3D> c(3, 10);
    // This entry must survive the assignment from a plain container, which replaces the features
    // but leaves ids alone.
    c.ids.push_back(UniqueID<UNIQUE_ID_MAP_FEATURE>());
    // The old feature is marked with z = 5, so the loop below would notice if it were still there.
    c.add()->second.z = 5.0f;
    c = src;
    EXPECT_EQ(c.descriptorType, 4);
    EXPECT_EQ(c.capacity, 3);
    EXPECT_EQ(c.size(), 3);
    EXPECT_EQ(c.ids.size(), 1u);
    for (const auto& e : c.features)
        EXPECT_EQ(e.second.z, 0.0f);

    UniqueFeatureContainer<Feature3D> other(1, 1);
    // Assigning from the same kind copies ids too, and the features keep their keys. Descriptors
    // are still new objects.
    other = c;
    EXPECT_EQ(other.descriptorType, 4);
    EXPECT_EQ(other.capacity, 3);
    ASSERT_EQ(other.ids.size(), 1u);
    EXPECT_EQ(other.ids[0], c.ids[0]);
    // Equal sizes are asserted first because the loop below advances both iterators but tests just
    // one for the end.
    ASSERT_EQ(other.size(), 3);
    auto a = other.features.begin();
    auto b = c.features.begin();
    for (; a != other.features.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);  // ids unchanged
        EXPECT_EQ(a->second.x, b->second.x);
        EXPECT_NE(a->second.descriptor, b->second.descriptor);
    }
    EXPECT_NE(other.find(c.features.begin()->first), other.end());
}

TEST(UniqueFeatureContainerTest, ContainersNeverShareIds)
{
    const FeatureContainer<Feature2D> src = threeFeatures();
    UniqueFeatureContainer<Feature3D> a(src);
    UniqueFeatureContainer<Feature3D> b(src);
    std::set<std::uint64_t> ids;
    for (const auto& e : a.features)
        ids.insert(e.first.getValue());
    for (const auto& e : b.features)
        ids.insert(e.first.getValue());
    EXPECT_EQ(ids.size(), 6u);
    // The second container's ids all lie above the first's, as they were drawn later from the same
    // rising sequence.
    EXPECT_LT(a.features.rbegin()->first, b.features.begin()->first);
}

}  // namespace
