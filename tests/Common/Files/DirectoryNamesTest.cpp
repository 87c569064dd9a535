/*
 * Checks the folder listings of DirectoryNames against a real temporary folder. A test writes
 * files, takes a listing with of() and asks it with find(), which tells Present, Absent and
 * Unknown apart. Kept listings are shared by the whole process, so the fixture forgets them before
 * and after each test. A folder written to a moment ago is not kept, so a test has to call age()
 * before it can reach the kept case.
 */
#include "Common/Files/DirectoryNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using trelvo::common::DirectoryNames;
using Answer = DirectoryNames::Answer;

namespace {

class DirectoryNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DirectoryNames::forgetAll();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trelvo-names-test-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and pattern holds the real name afterwards.
        ASSERT_NE(nullptr, ::mkdtemp(&pattern[0]));
        root = pattern + "/";
    }

    void TearDown() override
    {
        DirectoryNames::forgetAll();
        // With an error code remove_all reports failure there and does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void touch(const std::string& name) const { std::ofstream(root + name) << "x"; }

    // Sets the folder's modification time an hour back, as a folder of
    // models copied long ago has it: its listing may then be kept.
    void age(const std::string& folder) const
    {
        struct stat st {};
        ASSERT_EQ(0, ::stat(folder.c_str(), &st));
        // utimensat takes the access time first and the modification time second. The first is
        // passed back as read, and the second moves by 3600 seconds.
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec -= 3600;
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, folder.c_str(), times, 0));
    }

    std::string root;
};

TEST_F(DirectoryNamesTest, AnswersForTheNamesOfTheFolder)
{
    touch("wood.png");
    touch("wood_normal.jpg");
    fs::create_directory(root + "sub");
    const DirectoryNames names = DirectoryNames::of(root);
    EXPECT_EQ(Answer::Present, names.find("wood.png"));
    EXPECT_EQ(Answer::Present, names.find("wood_normal.jpg"));
    EXPECT_EQ(Answer::Present, names.find("sub"));
    // Names match whole and with case: "wood" is no prefix search, and the dot entries do not
    // count as names of the folder.
    for (const char* absent : {"wood_normal.png", "Wood.png", "wood", ".", "..", ""})
        EXPECT_EQ(Answer::Absent, names.find(absent)) << absent;
    // Not a folder, or none: nothing known.
    EXPECT_EQ(Answer::Unknown, DirectoryNames::of(root + "wood.png").find("x"));
    EXPECT_EQ(Answer::Unknown, DirectoryNames::of(root + "missing/").find("x"));
    EXPECT_EQ(Answer::Unknown, DirectoryNames().find("x"));
}

TEST_F(DirectoryNamesTest, AKeptListingFollowsEveryChangeOfTheFolder)
{
    touch("wood.png");
    // A folder changed a moment ago is listed anew each time.
    EXPECT_EQ(Answer::Absent, DirectoryNames::of(root).find("wood_normal.jpg"));
    EXPECT_EQ(0u, DirectoryNames::keptCount());

    age(root);
    EXPECT_EQ(Answer::Absent, DirectoryNames::of(root).find("wood_normal.jpg"));
    EXPECT_EQ(1u, DirectoryNames::keptCount());
    touch("wood_normal.jpg");
    EXPECT_EQ(Answer::Present, DirectoryNames::of(root).find("wood_normal.jpg"));

    age(root);
    // This call keeps a listing that still has wood.png, so the check after the removal shows that
    // a kept listing is replaced.
    DirectoryNames::of(root);
    ASSERT_EQ(0, std::remove((root + "wood.png").c_str()));
    EXPECT_EQ(Answer::Absent, DirectoryNames::of(root).find("wood.png"));

    // Another folder put in its place, even with the same time, is another folder.
    const std::string folder = root + "models";
    fs::create_directory(folder);
    std::ofstream(folder + "/a.png") << "x";
    age(folder);
    struct stat before {};
    ASSERT_EQ(0, ::stat(folder.c_str(), &before));
    EXPECT_EQ(Answer::Present, DirectoryNames::of(folder + "/").find("a.png"));
    // The old folder lives on under another name, so the new one at the same path cannot have its
    // inode number.
    fs::rename(folder, root + "old");
    fs::create_directory(folder);
    std::ofstream(folder + "/b.png") << "x";
    // The time is set after b.png is written, because creating a file changes the folder's
    // modification time again.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, folder.c_str(), times, 0));
    const DirectoryNames now = DirectoryNames::of(folder + "/");
    EXPECT_EQ(Answer::Absent, now.find("a.png"));
    EXPECT_EQ(Answer::Present, now.find("b.png"));
}

TEST_F(DirectoryNamesTest, RelativeFoldersAreNotKeptAndLargeOnesAnswerUnknown)
{
    touch("a.png");
    age(root);
    char cwd[4096];
    // The current folder belongs to the whole process, so it is remembered here and restored
    // before the test goes on.
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, ::chdir(root.c_str()));
    EXPECT_EQ(Answer::Present, DirectoryNames::of("").find("a.png"));
    EXPECT_EQ(Answer::Present, DirectoryNames::of("./").find("a.png"));
    EXPECT_EQ(0u, DirectoryNames::keptCount());
    ASSERT_EQ(0, ::chdir(cwd));

    const std::string big = root + "big/";
    fs::create_directory(big);
    // The loop includes the limit itself, so the folder gets one entry more than kMaxEntries. Even
    // "0", which exists, is then Unknown.
    for (std::size_t i = 0; i <= DirectoryNames::kMaxEntries; ++i)
        std::ofstream(big + std::to_string(i));
    age(big);
    EXPECT_EQ(Answer::Unknown, DirectoryNames::of(big).find("0"));
    EXPECT_EQ(Answer::Unknown, DirectoryNames::of(big).find("missing"));
}

}  // namespace
