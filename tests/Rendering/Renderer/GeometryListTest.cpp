#include "Rendering/Renderer/GeometryList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace trelvo {
namespace {

IGeometry* fake(int i) { return reinterpret_cast<IGeometry*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

// Whatever order geometries leave in (taken out by pointer or at the place
// a look-up found), the rest keep their load order, and the list answers
// membership and indices without holes.
TEST(GeometryList, KeepsLoadOrderWhateverOrderGeometriesLeaveIn)
{
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        GeometryList list;
        std::vector<IGeometry*> expected;
        for (int i = 0; i < 500; ++i) {
            list.push_back(fake(i));
            expected.push_back(fake(i));
        }
        list.push_back(fake(3));  // listed once only
        std::vector<IGeometry*> leaving(expected.begin(), expected.begin() + 400);
        if (order == 1)
            std::reverse(leaving.begin(), leaving.end());
        if (order == 2)
            std::shuffle(leaving.begin(), leaving.end(), std::mt19937(7));
        for (std::size_t k = 0; k < leaving.size(); ++k) {
            if (k % 2 == 0) {
                EXPECT_TRUE(list.remove(leaving[k]));
            } else {
                const std::size_t place = list.locate(leaving[k]);
                ASSERT_NE(GeometryList::npos, place);
                list.removeAt(place);
            }
            EXPECT_FALSE(list.remove(leaving[k]));
            EXPECT_FALSE(list.contains(leaving[k]));
            EXPECT_EQ(GeometryList::npos, list.locate(leaving[k]));
            expected.erase(std::find(expected.begin(), expected.end(), leaving[k]));
            if (k % 97 == 0) {
                ASSERT_EQ(expected, list.all());
                ASSERT_EQ(expected.size(), list.size());
                EXPECT_EQ(expected.front(), list.front());
                EXPECT_EQ(expected.back(), list[list.size() - 1]);
            }
        }
        EXPECT_EQ(expected, std::vector<IGeometry*>(list.begin(), list.end()));
        for (IGeometry* g : expected)
            EXPECT_TRUE(list.contains(g));
        list.push_back(fake(1));
        expected.push_back(fake(1));
        EXPECT_EQ(expected, list.all());
    }
}

// Unloading in load order without a walk in between leaves holes only at the
// front: the remaining entries keep their places, details and membership, a
// geometry listed meanwhile goes to the back, and the next walk closes them.
TEST(GeometryList, HolesAtTheFrontWaitForTheNextWalk)
{
    auto implementationOf = [](int i) { return reinterpret_cast<Geometry*>(static_cast<uintptr_t>(0x90000 + 16 * i)); };
    GeometryList list;
    for (int i = 0; i < 100; ++i)
        list.push_back(fake(i), implementationOf(i));
    list.setRendered(fake(99), true);
    for (int i = 0; i < 98; ++i) {
        const std::size_t at = list.locate(fake(i));
        ASSERT_NE(GeometryList::npos, at) << i;
        ASSERT_EQ(implementationOf(i), list.removeAt(at)) << i;
        ASSERT_EQ(static_cast<std::size_t>(99 - i), list.size());
        ASSERT_FALSE(list.contains(fake(i)));
        ASSERT_TRUE(list.contains(fake(i + 1)));
        ASSERT_TRUE(list.contains(fake(99)));
    }
    list.push_back(fake(200), implementationOf(200));
    list.push_back(fake(0), implementationOf(0));  // an address that left, listed again
    EXPECT_TRUE(list.wasRendered(fake(99)));
    EXPECT_FALSE(list.wasRendered(fake(200)));
    EXPECT_EQ(4u, list.size());
    EXPECT_EQ(implementationOf(99), list.removeAt(list.locate(fake(99))));
    EXPECT_EQ((std::vector<IGeometry*>{fake(98), fake(200), fake(0)}), list.all());
    Geometry* taken = nullptr;
    EXPECT_TRUE(list.remove(fake(98), &taken));
    EXPECT_EQ(implementationOf(98), taken);
    EXPECT_EQ((std::vector<IGeometry*>{fake(200), fake(0)}), list.all());
    EXPECT_TRUE(list.remove(fake(200), &taken));
    EXPECT_EQ(implementationOf(200), taken);
    EXPECT_TRUE(list.remove(fake(0), &taken));
    EXPECT_EQ(implementationOf(0), taken);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.all().empty());
}

// Removals from the front, the back and the middle, with geometries listed
// in between and holes left open or closed by a walk: the list keeps load
// order and membership throughout.
TEST(GeometryList, KeepsOrderWithHolesAtTheFrontBackAndMiddle)
{
    struct Step {
        int geometry;  // removed; < 0: -geometry is listed instead
        bool walk;     // compare with all() (which closes the holes)
    };
    const Step steps[] = {
        {0, false},  {1, false}, {9, false},  {8, true},   {4, false}, {3, false}, {-10, true}, {2, false},
        {7, false},  {6, false}, {-11, true}, {11, false}, {10, false}, {5, true},  {-12, true},
    };
    GeometryList list;
    std::vector<IGeometry*> expected;
    for (int i = 0; i < 10; ++i) {
        list.push_back(fake(i));
        expected.push_back(fake(i));
    }
    for (const Step& step : steps) {
        SCOPED_TRACE(step.geometry);
        if (step.geometry < 0) {
            list.push_back(fake(-step.geometry));
            expected.push_back(fake(-step.geometry));
        } else {
            ASSERT_TRUE(list.remove(fake(step.geometry)));
            EXPECT_FALSE(list.remove(fake(step.geometry)));
            expected.erase(std::find(expected.begin(), expected.end(), fake(step.geometry)));
        }
        EXPECT_EQ(expected.size(), list.size());
        for (IGeometry* g : expected)
            EXPECT_TRUE(list.contains(g));
        if (step.walk) {
            ASSERT_EQ(expected, list.all());
        }
    }
    EXPECT_EQ(std::vector<IGeometry*>{fake(12)}, list.all());
}

// Each entry hands back the implementation it was listed with and remembers
// whether it was rendered, until it leaves the list.
TEST(GeometryList, KeepsImplementationAndRenderedFlagPerGeometry)
{
    GeometryList list;
    Geometry* implementation = reinterpret_cast<Geometry*>(static_cast<uintptr_t>(0x9000));
    list.push_back(fake(1), implementation);
    list.push_back(fake(2));
    list.setRendered(fake(2), true);
    list.setRendered(fake(3), true);  // not listed: ignored
    EXPECT_FALSE(list.wasRendered(fake(1)));
    EXPECT_TRUE(list.wasRendered(fake(2)));
    EXPECT_FALSE(list.wasRendered(fake(3)));

    Geometry* taken = nullptr;
    EXPECT_TRUE(list.remove(fake(1), &taken));
    EXPECT_EQ(implementation, taken);
    EXPECT_TRUE(list.remove(fake(2), &taken));
    EXPECT_EQ(nullptr, taken);
    EXPECT_FALSE(list.remove(fake(2), &taken));
    list.push_back(fake(2));
    EXPECT_FALSE(list.wasRendered(fake(2)));
    list.push_back(fake(4), implementation);
    EXPECT_EQ(GeometryList::npos, list.locate(nullptr));
    EXPECT_EQ(GeometryList::npos, list.locate(fake(5)));
    EXPECT_EQ(implementation, list.removeAt(list.locate(fake(4))));
    EXPECT_EQ(nullptr, list.removeAt(list.locate(fake(2))));
    EXPECT_TRUE(list.empty());
}

// Geometries that leave and come back (a new geometry at the address of one
// unloaded), in every order, against a plain model of the list: membership
// holds for listed, unlisted and never listed pointers, and the entries keep
// their load order and details.
// The version moves with every geometry added or taken out, and only then:
// look-ups, walks, refused additions and removals of absent geometries leave it.
TEST(GeometryList, VersionMovesWithEveryChangeOnly)
{
    GeometryList list;
    unsigned long long seen = list.version();
    auto expectMoved = [&](bool moved, const char* what) {
        SCOPED_TRACE(what);
        if (moved)
            EXPECT_NE(seen, list.version());
        else
            EXPECT_EQ(seen, list.version());
        seen = list.version();
    };
    list.push_back(fake(1));
    expectMoved(true, "added");
    list.push_back(fake(2));
    expectMoved(true, "added a second");
    list.push_back(fake(1));
    expectMoved(false, "listed already");
    list.push_back(nullptr);
    expectMoved(false, "null");
    EXPECT_TRUE(list.contains(fake(2)));
    EXPECT_EQ(2u, list.all().size());
    expectMoved(false, "look-up and walk");
    EXPECT_FALSE(list.remove(fake(7)));
    expectMoved(false, "absent");
    EXPECT_TRUE(list.remove(fake(1)));
    expectMoved(true, "removed");
    list.removeAt(list.locate(fake(2)));
    expectMoved(true, "removed at its place");
    list.push_back(fake(1));
    expectMoved(true, "back again");
}

TEST(GeometryList, AnswersMembershipForGeometriesThatLeaveAndComeBack)
{
    std::mt19937 random(11);
    GeometryList list;
    std::vector<IGeometry*> model;
    Geometry* const implementation = reinterpret_cast<Geometry*>(static_cast<uintptr_t>(0x9000));
    for (int step = 0; step < 6000; ++step) {
        const int kind = static_cast<int>(random() % 10);
        IGeometry* g = fake(static_cast<int>(random() % 300));
        const bool listed = std::find(model.begin(), model.end(), g) != model.end();
        if (kind < 5 && !listed) {
            list.push_back(g, implementation);
            model.push_back(g);
        } else if (kind <= 5) {
            // The front, the back or any other entry.
            if (!model.empty() && kind == 5)
                g = (step % 2) ? model.front() : model.back();
            const bool was = std::find(model.begin(), model.end(), g) != model.end();
            Geometry* taken = nullptr;
            ASSERT_EQ(was, list.remove(g, &taken)) << step;
            if (was) {
                EXPECT_EQ(implementation, taken);
                model.erase(std::find(model.begin(), model.end(), g));
            }
        } else if (kind == 6) {
            ASSERT_EQ(model, list.all()) << step;
        } else {
            ASSERT_EQ(listed, list.contains(g)) << step;
            ASSERT_EQ(listed, list.locate(g) != GeometryList::npos);
            list.setRendered(g, true);
            EXPECT_EQ(listed, list.wasRendered(g));
        }
        ASSERT_EQ(model.size(), list.size());
        EXPECT_FALSE(list.contains(fake(1000 + step % 7)));
    }
    for (IGeometry* g : model)
        EXPECT_TRUE(list.contains(g));
    while (!model.empty()) {
        ASSERT_TRUE(list.remove(model.back()));
        model.pop_back();
    }
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.contains(fake(3)));
    list.push_back(fake(3));
    EXPECT_FALSE(list.wasRendered(fake(3)));
    EXPECT_EQ(std::vector<IGeometry*>{fake(3)}, list.all());
}

}  // namespace
}  // namespace trelvo
