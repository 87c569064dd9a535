/*
 * Exercises descriptors, the 2D and 3D features that own them, and the process-wide id counter.
 * The feature tests fill a source with non-default values through makeFeature, copy, assign or
 * reset from it, and compare with expectSame2D. Besides equal contents they check pointer
 * identity: a copy gets its own descriptor, while assignment between equal types keeps the
 * target's object. The id tests rely on no other thread drawing ids while they run.
 */
#include "Tracking/Features/Descriptor.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/UniqueID.h"

#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace trelvo::tracking;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Sets the log level for one scope. The old level is read in the initialiser list, before the body
// overwrites it, and the destructor restores it even when a failed ASSERT leaves the test early.
class LogLevelGuard {
public:
    explicit LogLevelGuard(int level) : saved_(trelvo::getLogLevel()) { trelvo::setGlobalLogLevel(level); }
    ~LogLevelGuard() { trelvo::setGlobalLogLevel(saved_); }

private:
    int saved_;
};

// Byte i becomes seed + 7 * i modulo 256. Since 7 is odd, the bytes of a descriptor of up to 64
// bytes are all different, so a shifted or shortened copy shows up.
void fillPattern(Descriptor& d, int seed)
{
    for (int i = 0; i < d.length(); ++i)
        *d.at(i) = static_cast<std::uint8_t>(seed + 7 * i);
}

struct TypeCase {
    int type;
    int length;
};

// The valid types. Types 2 and 3 have the same length, so equal lengths do not imply equal types.
const TypeCase kTypes[] = {{1, 48}, {2, 36}, {3, 36}, {4, 64}};

TEST(DescriptorTest, LengthsOfAllTypes)
{
    const struct {
        int type;
        int length;
    } cases[] = {{1, 48}, {2, 36}, {3, 36}, {4, 64}, {0, -1}, {5, -1}, {-1, -1}, {1000, -1}};
    // A type number outside 1 to 4 yields -1, not 0.
    for (const auto& c : cases)
        EXPECT_EQ(descriptorLength(c.type), c.length) << "type " << c.type;
}

TEST(DescriptorTest, ConcreteTypesAreZeroFilledAndCloneTheirBytes)
{
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.type);
        // createDescriptor hands over ownership, and so does clone below; the unique_ptr deletes
        // the object even if an assertion ends the test.
        std::unique_ptr<Descriptor> d(createDescriptor(c.type));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getType(), c.type);
        EXPECT_EQ(d->length(), c.length);
        for (int i = 0; i < c.length; ++i)
            ASSERT_EQ(*d->at(i), 0) << i;
        EXPECT_EQ(d->at(5), d->data() + 5);

        // The pattern makes the clone distinguishable from a newly created, zero-filled
        // descriptor.
        fillPattern(*d, c.type);
        std::unique_ptr<Descriptor> copy(d->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getType(), c.type);
        EXPECT_NE(copy->data(), d->data());
        EXPECT_TRUE(std::equal(d->data(), d->data() + c.length, copy->data()));

        // Defaulted hooks do nothing.
        d->setParameter(3);
        EXPECT_FALSE(d->hasParameter(3));
    }
    EXPECT_EQ(createDescriptor(0), nullptr);
    EXPECT_EQ(createDescriptor(5), nullptr);
}

TEST(DescriptorTest, SetDataAndAssignCopyExactlyTheOwnLength)
{
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.type);
        // setData receives only a pointer, so the source must hold at least length() bytes. The
        // buffer is 8 bytes longer to show that a larger source is accepted.
        std::vector<std::uint8_t> bytes(c.length + 8, 0xEE);
        for (int i = 0; i < c.length; ++i)
            bytes[i] = static_cast<std::uint8_t>(i + 1);
        std::unique_ptr<Descriptor> a(createDescriptor(c.type));
        a->setData(bytes.data());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + c.length, a->data()));

        std::unique_ptr<Descriptor> b(createDescriptor(c.type));
        // assign returns the target itself, not a copy.
        EXPECT_EQ(&b->assign(*a), b.get());
        EXPECT_TRUE(std::equal(a->data(), a->data() + c.length, b->data()));
    }
}

TEST(DescriptorTest, AssignFromAnotherTypeLeavesTheBytes)
{
    // A 64-byte descriptor must not read 64 bytes out of a 36-byte one.
    std::unique_ptr<Descriptor> big(createDescriptor(4));
    std::unique_ptr<Descriptor> small(createDescriptor(3));
    fillPattern(*small, 1);
    fillPattern(*big, 9);
    // All 64 bytes are compared afterwards, so copying just the 36 bytes that both have would fail
    // too.
    std::vector<std::uint8_t> before(big->data(), big->data() + 64);
    big->assign(*small);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), big->data()));
}

TEST(FeatureTest, FreshFeatureOfEveryType)
{
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.type);
        Feature2D f(c.type);
        EXPECT_EQ(f.x, 0.0f);
        EXPECT_EQ(f.y, 0.0f);
        EXPECT_EQ(f.orientation, 0);
        EXPECT_EQ(f.level, 0);
        EXPECT_EQ(f.id, -999999);
        EXPECT_TRUE(f.polarity);
        ASSERT_NE(f.descriptor, nullptr);
        EXPECT_EQ(f.descriptor->getType(), c.type);
        EXPECT_EQ(f.getDescriptorType(), c.type);
        for (int i = 0; i < c.length; ++i)
            ASSERT_EQ(f.descriptor->data()[i], 0);
    }
}

TEST(FeatureTest, InvalidTypeLogsAndHasNoDescriptor)
{
    // The expected text must not depend on the log level that was in force before this test.
    LogLevelGuard level(1);
    for (int type : {0, 5, -3}) {
        SCOPED_TRACE(type);
        // Capturing starts before the first construction and ends after the inner scope, so output
        // from the destructors would be caught as well.
        CaptureStderr();
        {
            Feature2D f(type);
            EXPECT_EQ(f.descriptor, nullptr);
            // Without a descriptor the reported type is 0, not the invalid number passed in.
            EXPECT_EQ(f.getDescriptorType(), 0);
            Feature2D copy(f);
            EXPECT_EQ(copy.descriptor, nullptr);
            Feature3D f3(type);
            EXPECT_EQ(f3.descriptor, nullptr);
            Feature3D from2(f);
            EXPECT_EQ(from2.descriptor, nullptr);
        }
        const std::string err = GetCapturedStderr();
        // Four features are built but two messages expected: building from an invalid type number
        // logs, while copying a feature without a descriptor stays silent.
        EXPECT_EQ(err, "ERROR: Trying to use an invalid descriptor type\n"
                       "ERROR: Trying to use an invalid descriptor type\n");
    }
}

// Gives the fields values other than their defaults, so that a field forgotten in a copy is
// noticed. The type must be valid because the descriptor is dereferenced, and a seed that is a
// multiple of 36 would leave orientation at its default 0.
Feature2D makeFeature(int type, int seed)
{
    Feature2D f(type);
    f.x = 1.5f + seed;
    f.y = -2.25f;
    f.orientation = static_cast<std::uint8_t>(seed % 36);
    f.level = 3;
    f.id = 42 + seed;
    f.polarity = false;
    fillPattern(*f.descriptor, seed);
    return f;
}

// Compares the 2D part only; a Feature3D binds to the base reference, so z and the normal need
// their own checks. An ASSERT failing here leaves this helper, not the calling test.
void expectSame2D(const Feature2D& a, const Feature2D& b)
{
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.polarity, b.polarity);
    // Both null or both set; only then can b.descriptor be dereferenced below.
    ASSERT_EQ(a.descriptor == nullptr, b.descriptor == nullptr);
    if (a.descriptor) {
        // Equal types mean equal lengths, so reading a's length from b stays inside b's buffer.
        ASSERT_EQ(a.descriptor->getType(), b.descriptor->getType());
        EXPECT_TRUE(std::equal(a.descriptor->data(), a.descriptor->data() + a.descriptor->length(),
                               b.descriptor->data()));
    }
}

TEST(FeatureTest, CopyIsDeepAndAssignmentKeepsTheDescriptorObject)
{
    const Feature2D src = makeFeature(3, 5);
    Feature2D copy(src);
    expectSame2D(copy, src);
    EXPECT_NE(copy.descriptor, src.descriptor);

    Feature2D target(3);
    Descriptor* held = target.descriptor;
    target = src;
    expectSame2D(target, src);
    // With matching types the bytes are copied into the existing object, so a pointer to the
    // target's descriptor stays valid across the assignment.
    EXPECT_EQ(target.descriptor, held);

    // Changing the copy leaves the source alone.
    *copy.descriptor->at(0) = 200;
    // The source's byte 0 is its seed, 5, so 200 could only come from a shared buffer.
    EXPECT_NE(*src.descriptor->at(0), 200);

    // Self-assignment must keep the contents; releasing the descriptor before copying would
    // destroy the source.
    target = target;
    expectSame2D(target, src);
}

TEST(FeatureTest, AssignmentAcrossDescriptorTypesGivesAFaithfulCopy)
{
    const struct {
        // Descriptor::assign ignores a source of another type, so the feature has to replace its
        // descriptor object here. Type 0 stands for no descriptor: the target must gain one in {0,
        // 3} and lose it in {3, 0}. {2, 3} has equal lengths, so comparing lengths alone would
        // miss the change of type.
        int targetType;
        int sourceType;
    } cases[] = {{3, 4}, {4, 3}, {0, 3}, {3, 0}, {2, 3}};
    LogLevelGuard level(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.targetType << " <- " << c.sourceType);
        Feature2D src(c.sourceType);
        src.x = 9.0f;
        if (src.descriptor)
            fillPattern(*src.descriptor, 3);
        Feature2D target(c.targetType);
        target = src;
        expectSame2D(target, src);
    }
}

TEST(Feature3DTest, ConstructionCopyAndAssignment)
{
    Feature3D fresh(3);
    EXPECT_EQ(fresh.z, 0.0f);
    EXPECT_EQ(fresh.normal.x, 0.0f);
    EXPECT_EQ(fresh.normal.y, 0.0f);
    EXPECT_EQ(fresh.normal.z, 0.0f);
    EXPECT_FALSE(fresh.hasNormal);
    EXPECT_EQ(fresh.id, -999999);

    const Feature2D f2 = makeFeature(4, 11);
    // Building from a 2D feature clones the descriptor and leaves depth and normal at their
    // defaults.
    Feature3D from2(f2);
    expectSame2D(from2, f2);
    EXPECT_NE(from2.descriptor, f2.descriptor);
    EXPECT_EQ(from2.z, 0.0f);
    EXPECT_FALSE(from2.hasNormal);

    from2.z = 4.0f;
    from2.setNormal(trelvo::Vector3d(0.0f, 1.0f, 0.0f));
    Feature3D copy(from2);
    expectSame2D(copy, from2);
    EXPECT_EQ(copy.z, 4.0f);
    EXPECT_TRUE(copy.hasNormal);
    EXPECT_EQ(copy.getNormal().y, 1.0f);

    // Same type as the source, so the descriptor object must survive the assignment.
    Feature3D assigned(4);
    Descriptor* held = assigned.descriptor;
    assigned = from2;
    expectSame2D(assigned, from2);
    EXPECT_EQ(assigned.descriptor, held);
    EXPECT_EQ(assigned.z, 4.0f);
    EXPECT_TRUE(assigned.hasNormal);
    EXPECT_EQ(assigned.normal.y, 1.0f);
}

TEST(Feature3DTest, SetNormalThenResetFrom)
{
    Feature3D f(3);
    f.z = 2.0f;
    f.setNormal(trelvo::Vector3d(0.6f, 0.0f, 0.8f));
    EXPECT_TRUE(f.hasNormal);
    EXPECT_EQ(f.getNormal().x, 0.6f);
    EXPECT_EQ(f.getNormal().z, 0.8f);

    const Feature2D src = makeFeature(3, 2);
    Descriptor* held = f.descriptor;
    // Takes over the 2D part and clears z and the normal, so a reused feature carries no 3D data
    // from its previous use. The descriptor object stays because both have type 3.
    f.resetFrom(src);
    EXPECT_FALSE(f.hasNormal);
    EXPECT_EQ(f.z, 0.0f);
    EXPECT_EQ(f.normal.x, 0.0f);
    EXPECT_EQ(f.normal.z, 0.0f);
    expectSame2D(f, src);
    EXPECT_EQ(f.descriptor, held);
}

TEST(UniqueIDTest, IdsAreConsecutiveAndOrdered)
{
    UniqueID<UNIQUE_ID_MAP_FEATURE> a;
    UniqueID<UNIQUE_ID_FRAME> b;  // another kind, same counter
    UniqueID<UNIQUE_ID_MAP_FEATURE> c;
    // Other tests may have drawn ids in this process already, so only a lower bound holds here.
    EXPECT_GE(a.getValue(), 1u);
    EXPECT_EQ(b.getValue(), a.getValue() + 1);
    EXPECT_EQ(c.getValue(), a.getValue() + 2);
    EXPECT_TRUE(c > a);
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(a < a);
    EXPECT_EQ(a.toString(), std::to_string(a.getValue()));

    UniqueID<UNIQUE_ID_MAP_FEATURE> copy(a);
    EXPECT_EQ(copy, a);
    UniqueID<UNIQUE_ID_MAP_FEATURE> d;
    EXPECT_EQ(d.getValue(), c.getValue() + 1);  // copying drew nothing
}

TEST(UniqueIDDeathTest, FirstIdOfAProcessIsOne)
{
    // The threadsafe style runs this test alone in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, whose exit code carries the result back: 0 if both
    // ids were as expected. The ids drawn there do not advance the parent's counter.
    EXPECT_EXIT(
        {
            UniqueID<UNIQUE_ID_MAP_FEATURE> first;
            UniqueID<UNIQUE_ID_MAP_FEATURE> second;
            const bool ok = first.getValue() == 1 && first.toString() == "1" && second > first;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(UniqueIDTest, TextAndOrderOfKnownValues)
{
    using Id = UniqueID<UNIQUE_ID_REFERENCE>;
    // 4294967296 is 2^32, which a 32-bit conversion would turn into 0; the last value is the
    // largest 64-bit one, with 20 digits.
    const struct {
        std::uint64_t value;
        const char* text;
    } cases[] = {{0, "0"}, {1, "1"}, {10, "10"}, {4294967296ull, "4294967296"},
                 {18446744073709551615ull, "18446744073709551615"}};
    for (const auto& c : cases)
        EXPECT_EQ(Id::fromValue(c.value).toString(), c.text);
    // Unsigned comparison: the top bit does not make a value negative.
    EXPECT_TRUE(Id::fromValue(1) < Id::fromValue(0x8000000000000000ull));
    // Read as signed, the left value would be -1 and compare as smaller.
    EXPECT_TRUE(Id::fromValue(0xFFFFFFFFFFFFFFFFull) > Id::fromValue(0x7FFFFFFFFFFFFFFFull));
}

TEST(UniqueIDTest, IdsFromManyThreadsAreDistinctAndConsecutive)
{
    const int kThreads = 8;
    const int kPerThread = 2000;
    // The outer vector has its full size before the threads start, and each thread appends only to
    // its own inner vector, so no lock is needed.
    std::vector<std::vector<std::uint64_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kPerThread; ++i)
                drawn[t].push_back(UniqueID<UNIQUE_ID_TRACKED_POINT>().getValue());
        });
    }
    for (std::thread& th : threads)
        th.join();
    std::set<std::uint64_t> all;
    for (const auto& v : drawn) {
        // Ids drawn by one thread must grow, even with other threads drawing in between.
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        all.insert(v.begin(), v.end());
    }
    // The set drops duplicates, so 16000 entries mean that no id was handed out twice.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Largest minus smallest plus one equals the count only without gaps: 16000 ids starting at 5
    // must end at 16004.
    EXPECT_EQ(*all.rbegin() - *all.begin() + 1, all.size());
}

}  // namespace
