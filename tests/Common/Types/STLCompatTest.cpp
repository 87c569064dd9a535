/*
 * Pins down the behaviour and memory layout of String, StringW and Vector from the STLCompat
 * header. The raw() helpers copy an object's words out, which lets tests check for null storage
 * and exact capacities that the public methods do not show. Tracked and ByteTracked count copies
 * and destructions through static counters, so a test must reset them before it reads them.
 * Together the tests cover empty and null input, embedded NULs, self-assignment, growth and
 * conversion to and from the std types.
 */
#include <trelvo/STLCompat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using trelvo::stlcompat::String;
using trelvo::stlcompat::StringW;
using trelvo::stlcompat::Vector;

namespace {

// The fixed layouts, read back word by word.
struct RawString {
    const void* data;
    unsigned long length;
};
struct RawVector {
    const void* data;
    unsigned long capacity;
    unsigned long size;
};

// Copies the bytes out with memcpy, which avoids reading a String through an unrelated type. The
// data pointer is borrowed and goes stale once the String changes or dies.
RawString raw(const String& s)
{
    static_assert(sizeof(String) == sizeof(RawString), "String is two words");
    RawString r;
    std::memcpy(&r, &s, sizeof(r));
    return r;
}

template <class T>
RawVector raw(const Vector<T>& v)
{
    // Adding, dropping or resizing a member breaks the build here; swapping two words of equal
    // size would not, and shows up in the capacity checks instead.
    static_assert(sizeof(Vector<T>) == sizeof(RawVector), "Vector is three words");
    RawVector r;
    std::memcpy(&r, &v, sizeof(r));
    return r;
}

// Counts copies and destructions; not trivially copyable, so the vector uses
// its copy constructor and destructor.
struct Tracked {
    // The counters belong to the type, not to an object, so they carry on from one test to the
    // next until reset() is called.
    static int copies;
    static int destroyed;
    int value;
    // Building from an int is not counted, so copies reflects just the copy constructor.
    explicit Tracked(int v) : value(v) {}
    Tracked(const Tracked& o) : value(o.value) { ++copies; }
    ~Tracked() { ++destroyed; }
    static void reset() { copies = destroyed = 0; }
};
int Tracked::copies = 0;
int Tracked::destroyed = 0;

// Same shape, but declared byte-copyable through the trait.
struct ByteTracked {
    static int copies;
    static int destroyed;
    int value;
    explicit ByteTracked(int v) : value(v) {}
    // Bumps a counter although the trait promises a byte copy: a vector that honours the trait
    // leaves it at 0, and any other count gives it away.
    ByteTracked(const ByteTracked& o) : value(o.value) { ++copies; }
    ~ByteTracked() { ++destroyed; }
    static void reset() { copies = destroyed = 0; }
};
int ByteTracked::copies = 0;
int ByteTracked::destroyed = 0;

}  // namespace

namespace trelvo {
namespace stlcompat {
// The specialization has to appear before the first use of Vector<ByteTracked>, or that use would
// pick the general rule.
template <>
struct CopiedAsBytes<ByteTracked> {
    static const bool value = true;
};
}  // namespace stlcompat
}  // namespace trelvo

TEST(StlCompatString, NposIsLargestUnsignedLong)
{
    // This is 2^64 - 1, so the test expects a platform where unsigned long has 64 bits.
    EXPECT_EQ(String::npos, 18446744073709551615UL);
}

TEST(StlCompatString, EmptyFormsAreAlike)
{
    String none;
    String fromEmptyText("");
    String fromEmptyStd(std::string{});
    ASSERT_NE(none.c_str(), nullptr);
    EXPECT_STREQ(none.c_str(), "");
    // Empty strings come in two forms: default-built ones and those from an empty std::string hold
    // a null pointer, while one built from "" holds an array. The checks below require both to
    // compare equal.
    EXPECT_EQ(raw(none).data, nullptr);
    EXPECT_EQ(raw(fromEmptyStd).data, nullptr);
    EXPECT_NE(raw(fromEmptyText).data, nullptr);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none == "");
    EXPECT_TRUE(none == fromEmptyText);
    EXPECT_TRUE(fromEmptyText == fromEmptyStd);
    EXPECT_EQ(none.compare(fromEmptyText), 0);
    EXPECT_EQ(std::string(none), "");

    String copyOfNone(none);
    EXPECT_EQ(raw(copyOfNone).data, nullptr);
}

TEST(StlCompatString, NullTextIsEmptyString)
{
    // A typed variable makes the calls pick the const char* overloads.
    const char* nothing = nullptr;
    String a(nothing);
    // The length 5 is ignored when the text is null, so nothing is read and the length is 0.
    String b(nothing, 5);
    String c("abc");
    c = nothing;
    for (const String* s : {&a, &b, &c}) {
        EXPECT_EQ(s->length(), 0u);
        EXPECT_STREQ(s->c_str(), "");
    }
    EXPECT_TRUE(a == nothing);
    // Null counts as empty text, and a non-empty string sorts after it, hence 1.
    EXPECT_EQ(String("x").compare(nothing), 1);
}

TEST(StlCompatString, EqualityWithText)
{
    // The last two rows hold NULs inside the string: "abc" plus a NUL has length 4 and differs
    // from "abc", and a comparison that stopped at the first NUL would wrongly match them.
    struct Case {
        String s;
        const char* text;
        bool equal;
    };
    const Case cases[] = {
        {String("abc"), "abc", true},
        {String("abc"), "abcd", false},
        {String("abcd"), "abc", false},
        {String("abc"), "abd", false},
        {String(), "", true},
        {String(""), "", true},
        {String(), "a", false},
        {String("abc\0", 4), "abc", false},
        {String("a\0c", 3), "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.s) + " vs " + c.text);
        // The six checks cover == and != with the text on either side and with a String built from
        // it, so the overloads cannot disagree.
        EXPECT_EQ(c.s == c.text, c.equal);
        EXPECT_EQ(c.text == c.s, c.equal);
        EXPECT_EQ(c.s != c.text, !c.equal);
        EXPECT_EQ(c.text != c.s, !c.equal);
        EXPECT_EQ(c.s == String(c.text), c.equal);
        EXPECT_EQ(c.s != String(c.text), !c.equal);
    }
}

TEST(StlCompatString, EmbeddedNulIsKept)
{
    // The explicit length keeps the NUL as a fourth character; the constructor without a length
    // would stop at 3.
    String s("abc\0", 4);
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(s[3], '\0');
    EXPECT_EQ(std::string(s), std::string("abc\0", 4));
    std::ostringstream os;
    // Streaming writes by length, not up to the first NUL, so the output has five characters,
    // counting the bar.
    os << s << '|';
    EXPECT_EQ(os.str(), std::string("abc\0|", 5));

    String copy(s);
    EXPECT_EQ(copy.length(), 4u);
    EXPECT_TRUE(copy == s);
    EXPECT_FALSE(copy == String("abc"));
    EXPECT_EQ(String(std::string("x\0y", 3)).length(), 3u);
}

TEST(StlCompatString, Substr)
{
    // A start past the end gives an empty string and the count is cut to what is left. With
    // position 1 and npos, adding the two would wrap to 0, so the limit has to come from the
    // remaining length.
    struct Case {
        unsigned long pos;
        unsigned long n;
        const char* expected;
    };
    const Case cases[] = {
        {1, String::npos, "bc"}, {3, 1, ""}, {1, 1, "b"}, {0, 3, "abc"},
        {0, 100, "abc"},         {2, 0, ""}, {100, 1, ""},
    };
    const String s("abc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        String sub = s.substr(c.pos, c.n);
        EXPECT_TRUE(sub == c.expected);
        EXPECT_EQ(sub.length(), std::strlen(c.expected));
    }
    EXPECT_TRUE(String().substr(0, 1) == "");
}

TEST(StlCompatString, Compare)
{
    // Results are exactly -1, 0 or 1. Bytes compare as unsigned, so 0x80 (128) sorts after 'a'
    // (97), and a string that is a prefix of the other sorts first.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"abc", "abd", -1}, {"abc", "ab", 1},   {"ab", "abc", -1}, {"", "", 0},
        {"abc", "abc", 0},  {"b", "abc", 1},    {"", "a", -1},     {"a", "", 1},
        {"\x80", "a", 1},   {"a", "\xff", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        String a(c.a);
        EXPECT_EQ(a.compare(String(c.b)), c.expected);
        EXPECT_EQ(a.compare(c.b), c.expected);
        EXPECT_EQ(a.compare(std::string(c.b)), c.expected);
    }
    // Embedded NULs take part in the comparison.
    EXPECT_EQ(String("ab\0", 3).compare(String("ab")), 1);
    // The first two bytes match, then 0 is less than 1, so the result is -1.
    EXPECT_EQ(String("ab\0", 3).compare(std::string("ab\x01", 3)), -1);
}

TEST(StlCompatString, IndexPastEndGivesNul)
{
    const String s("abc");
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[2], 'c');
    EXPECT_EQ(s[3], '\0');
    // An index far past the end must be answered by a length check, not by reading memory there.
    EXPECT_EQ(s[100], '\0');
    EXPECT_EQ(String()[0], '\0');
}

TEST(StlCompatString, Assignment)
{
    String s("hello");
    const String& self = s;
    // Self-assignment must not free the array it is about to copy from.
    s = self;
    EXPECT_TRUE(s == "hello");

    // Text inside our own array is copied before the array is freed.
    s = s.c_str() + 2;
    EXPECT_TRUE(s == "llo");
    EXPECT_EQ(s.length(), 3u);

    // Assigning an empty std::string drops the array and goes back to the null form, as
    // construction from one does.
    s = std::string();
    EXPECT_EQ(raw(s).data, nullptr);
    EXPECT_EQ(s.length(), 0u);

    s = std::string("a\0b", 3);
    EXPECT_EQ(s.length(), 3u);

    String none;
    s = none;
    EXPECT_EQ(raw(s).data, nullptr);
    EXPECT_TRUE(s.empty());

    String t("x");
    s = t;
    t = "changed";
    EXPECT_TRUE(s == "x");  // deep copy
}

TEST(StlCompatStringW, CopiesAndEmptyForms)
{
    StringW w(L"wide");
    StringW copy(w);
    EXPECT_STREQ(copy.c_str(), L"wide");
    // Different addresses show that the copy has its own array.
    EXPECT_NE(copy.c_str(), w.c_str());
    EXPECT_EQ(copy.length(), 4u);

    const StringW& self = copy;
    copy = self;
    EXPECT_STREQ(copy.c_str(), L"wide");

    StringW none;
    ASSERT_NE(none.c_str(), nullptr);
    EXPECT_STREQ(none.c_str(), L"");
    copy = none;
    EXPECT_STREQ(copy.c_str(), L"");
    StringW copyOfNone(none);
    EXPECT_STREQ(copyOfNone.c_str(), L"");

    // The cast selects the constructor taking a pointer to wide text; null is treated as empty.
    StringW fromNull(static_cast<const wchar_t*>(nullptr));
    EXPECT_STREQ(fromNull.c_str(), L"");
    EXPECT_EQ(fromNull.length(), 0u);
}

TEST(StlCompatVector, GrowthIsFourThirds)
{
    // Entry i is the capacity after i + 1 pushes. The numbers fit the needed size times 4/3,
    // rounded down: the fifth element gives 5 * 4 / 3 = 6 and the seventh gives 9. In between, the
    // capacity stays put.
    const unsigned long expected[] = {1, 2, 4, 4, 6, 6, 9, 9, 9, 13, 13, 13, 13, 18, 18, 18, 18, 18, 25};
    Vector<int> v;
    EXPECT_EQ(raw(v).data, nullptr);
    EXPECT_EQ(raw(v).capacity, 0u);
    for (unsigned long i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i) {
        v.push_back(static_cast<int>(i * 10));
        EXPECT_EQ(raw(v).capacity, expected[i]) << "after " << i + 1 << " elements";
        EXPECT_EQ(v.size(), i + 1);
    }
    for (unsigned long i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i], static_cast<int>(i * 10));
}

TEST(StlCompatVector, CopyKeepsCapacity)
{
    Vector<unsigned int> v;
    for (unsigned int i = 0; i < 5; ++i)
        v.push_back(i);
    ASSERT_EQ(raw(v).capacity, 6u);

    Vector<unsigned int> copy(v);
    // The copy takes over the capacity 6, not the size 5, but in storage of its own.
    EXPECT_EQ(raw(copy).capacity, 6u);
    EXPECT_EQ(copy.size(), 5u);
    EXPECT_NE(raw(copy).data, raw(v).data);

    Vector<unsigned int> assigned;
    assigned.push_back(99);
    assigned = v;
    EXPECT_EQ(raw(assigned).capacity, 6u);
    EXPECT_EQ(assigned.size(), 5u);
    for (unsigned int i = 0; i < 5; ++i)
        EXPECT_EQ(assigned[i], i);

    const Vector<unsigned int>& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.size(), 5u);
    EXPECT_EQ(assigned[4], 4u);

    Vector<unsigned int> empty;
    assigned = empty;
    EXPECT_EQ(raw(assigned).data, nullptr);
    EXPECT_EQ(raw(assigned).capacity, 0u);
    Vector<unsigned int> copyOfEmpty(empty);
    EXPECT_EQ(raw(copyOfEmpty).data, nullptr);

    // A vector with storage but no elements assigns as empty.
    Vector<unsigned int> drained;
    // Adding and removing one element leaves an allocated block with size 0, since remove keeps
    // the storage.
    drained.push_back(1);
    drained.remove(0);
    // Gives the target five elements first, so the next assignment has storage to drop.
    assigned = v;
    assigned = drained;
    EXPECT_EQ(raw(assigned).data, nullptr);
}

TEST(StlCompatVector, MoveLeavesSourceEmpty)
{
    Vector<String> v;
    v.push_back(String("a"));
    v.push_back(String("b"));
    // Snapshot of the words before the move: the new vector must hold the same pointer and
    // capacity, which means the elements stayed in place.
    const RawVector before = raw(v);

    Vector<String> moved(static_cast<Vector<String>&&>(v));
    EXPECT_EQ(raw(moved).data, before.data);
    EXPECT_EQ(raw(moved).capacity, before.capacity);
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(raw(v).data, nullptr);
    EXPECT_EQ(raw(v).capacity, 0u);
    EXPECT_EQ(v.size(), 0u);

    Vector<String> target;
    target.push_back(String("old"));
    target = static_cast<Vector<String>&&>(moved);
    EXPECT_EQ(target.size(), 2u);
    EXPECT_TRUE(target[1] == "b");
    EXPECT_EQ(raw(moved).data, nullptr);

    Vector<String>& self = target;
    // A self-move must leave the elements alone; clearing the source after taking its words would
    // empty the vector.
    target = static_cast<Vector<String>&&>(self);
    EXPECT_EQ(target.size(), 2u);
    EXPECT_TRUE(target[0] == "a");
}

TEST(StlCompatVector, RemoveAndClear)
{
    Vector<String> v;
    for (const char* s : {"a", "b", "c", "d", "e"})
        v.push_back(String(s));
    // Five pushes give a capacity of 6, which remove must keep and clear must not.
    const unsigned long capacity = raw(v).capacity;

    v.remove(5);  // == size: nothing
    EXPECT_EQ(v.size(), 5u);
    v.remove(String::npos);
    EXPECT_EQ(v.size(), 5u);

    // Later elements move down by one, so "c" goes from index 2 to 1 and the order is kept.
    v.remove(1);
    ASSERT_EQ(v.size(), 4u);
    const char* expected[] = {"a", "c", "d", "e"};
    for (unsigned long i = 0; i < 4; ++i)
        EXPECT_TRUE(v[i] == expected[i]) << i;

    v.remove(3);  // last
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(raw(v).capacity, capacity);
    EXPECT_TRUE(v[2] == "d");

    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(raw(v).data, nullptr);
    EXPECT_EQ(raw(v).capacity, 0u);
    v.push_back(String("again"));
    EXPECT_TRUE(v[0] == "again");
}

TEST(StlCompatVector, DeleteAllKeepsPointees)
{
    struct Object {
        int alive = 1;
    };
    Object a, b;
    Vector<Object*> v;
    v.push_back(&a);
    v.push_back(&b);
    // Empties the vector and frees its own storage but leaves the pointed-to objects alone; these
    // live on the stack and must not be deleted.
    v.deleteAll();
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(raw(v).data, nullptr);
    EXPECT_EQ(a.alive, 1);
    EXPECT_EQ(b.alive, 1);
}

TEST(StlCompatVector, StdVectorConversions)
{
    std::vector<int> seven = {1, 2, 3, 4, 5, 6, 7};
    Vector<int> v(seven);
    // Conversion reserves exactly the source's size; seven pushes would have given 9.
    EXPECT_EQ(raw(v).capacity, 7u);
    EXPECT_EQ(v.size(), 7u);
    std::vector<int> back = v;
    EXPECT_EQ(back, seven);

    // Braces are needed here: with parentheses the line would declare a function.
    Vector<int> fromEmpty{std::vector<int>()};
    EXPECT_EQ(raw(fromEmpty).data, nullptr);
    EXPECT_TRUE(static_cast<std::vector<int>>(fromEmpty).empty());

    Vector<int> assigned;
    for (int i = 0; i < 20; ++i)
        assigned.push_back(i);
    // Twenty elements are replaced and the larger storage is not reused: the capacity falls to 2.
    assigned = std::vector<int>{9, 8};
    EXPECT_EQ(raw(assigned).capacity, 2u);
    EXPECT_EQ(assigned.size(), 2u);
    EXPECT_EQ(assigned[1], 8);
    assigned = std::vector<int>();
    EXPECT_EQ(raw(assigned).data, nullptr);

    std::vector<String> strings = {String("x"), String("yz")};
    Vector<String> vs(strings);
    // Destroys the source strings, so the round trip works only if vs made its own copies.
    strings.clear();
    std::vector<String> roundTrip = vs;
    ASSERT_EQ(roundTrip.size(), 2u);
    EXPECT_TRUE(roundTrip[1] == "yz");
}

TEST(StlCompatVector, PushBackOwnElementWhileGrowing)
{
    // push_back receives a reference into the vector's own storage. When it grows, the element has
    // to be copied before the old block is freed.
    Vector<String> v;
    v.push_back(String("first"));
    for (int i = 0; i < 40; ++i)
        v.push_back(v[0]);  // grows several times while the argument lives in the old storage
    ASSERT_EQ(v.size(), 41u);
    for (unsigned long i = 0; i < v.size(); ++i)
        EXPECT_TRUE(v[i] == "first") << i;

    // Repeats the check with int, which is copied as bytes, and with the last element as the
    // argument.
    Vector<int> ints;
    ints.push_back(7);
    for (int i = 0; i < 30; ++i)
        ints.push_back(ints[ints.size() - 1]);
    EXPECT_EQ(ints[30], 7);
}

TEST(StlCompatVector, ElementCopyRuleFollowsTrait)
{
    static_assert(!trelvo::stlcompat::CopiedAsBytes<Tracked>::value, "non-trivial type");
    static_assert(trelvo::stlcompat::CopiedAsBytes<int>::value, "trivial type");

    Tracked::reset();
    {
        Vector<Tracked> v;
        Tracked t(1);
        for (int i = 0; i < 5; ++i)
            v.push_back(t);  // relocations on growth do not copy
        // The storage grew at the first, second, third and fifth push, yet the count equals the
        // pushes: moving elements to a new block calls neither the copy constructor nor the
        // destructor.
        EXPECT_EQ(Tracked::copies, 5);
        EXPECT_EQ(Tracked::destroyed, 0);
        Vector<Tracked> copy(v);
        EXPECT_EQ(Tracked::copies, 10);
        v.remove(0);
        // Just the removed element is destroyed; the four behind it shift down uncounted, and
        // clear then brings the total to 5.
        EXPECT_EQ(Tracked::destroyed, 1);
        v.clear();
        EXPECT_EQ(Tracked::destroyed, 5);
        // Restarts the count so that the check after the block sees the scope's end alone.
        Tracked::reset();
    }
    EXPECT_EQ(Tracked::destroyed, 6);  // copy's five elements and t

    ByteTracked::reset();
    {
        Vector<ByteTracked> v;
        ByteTracked t(2);
        for (int i = 0; i < 5; ++i)
            v.push_back(t);
        Vector<ByteTracked> copy(v);
        EXPECT_EQ(copy[4].value, 2);
        v.remove(0);
        v.clear();
        // Pushing, copying, removing and clearing worked on bytes, so neither counter moved.
        EXPECT_EQ(ByteTracked::copies, 0);
        EXPECT_EQ(ByteTracked::destroyed, 0);
        ByteTracked::reset();
    }
    EXPECT_EQ(ByteTracked::destroyed, 1);  // only t itself
}
