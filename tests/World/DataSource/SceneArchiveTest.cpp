// Scene archives: the folder they extract into, re-extraction, members that
// would escape the folder, and which references documents may name.

#include "tests/World/POI/POITestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ZipMembers.h"

#include "Common/Files/FileSystem.h"
#include "World/Client/TrelvoWorldRequests.h"
#include "World/DataSource/NoviroDataSource.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>

namespace trelvo {
namespace {

using namespace world;
using poitest::RecordingForward;

// The texture is named relative to the index, so it refers to the pic.png packed beside it.
const char* const kIndex = "<Results><Object Id='o1'><Assets3d><Texture>pic.png</Texture></Assets3d></Object>"
                           "</Results>";

// Adds a symbolic-link member as a Unix archiver stores it.
void addLinkMember(const std::string& file, const std::string& name, const std::string& target)
{
    // Opens an existing archive to append to it, so the ordinary members have to be written first.
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_ADDINZIP);
    ASSERT_NE(nullptr, zip);
    zip_fileinfo info;
    std::memset(&info, 0, sizeof(info));
    // The upper 16 bits hold the Unix file mode: octal 120000 marks a symbolic link and 777 gives
    // its permissions.
    info.external_fa = (0120777u << 16);
    // Method 0 stores the data uncompressed. The 3 in the high byte of the version names Unix as
    // the creating system, which tells a reader to take the attributes above as a Unix mode.
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip4(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0,
                                           -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                           (3 << 8) | 20, 0));
    // The content of a link member is the path it points to.
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, target.data(), static_cast<unsigned>(target.size())));
    ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

// Changes the working directory for one scope. The directory belongs to the whole process, so
// leaving it changed would alter relative paths in later tests.
struct CwdGuard {
    explicit CwdGuard(const std::string& folder)
    {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof(buffer)))
            old = buffer;
        // The old directory is read first, as it could not be recovered after the change. Callers
        // must check ok, because a constructor cannot return a failure.
        ok = ::chdir(folder.c_str()) == 0;
    }
    ~CwdGuard()
    {
        // If the old directory could not be read there is nothing to return to, and the process
        // stays where it is.
        if (!old.empty() && ::chdir(old.c_str()) != 0)
            ADD_FAILURE() << "could not return to " << old;
    }
    std::string old;
    bool ok = false;
};

bool exists(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself. With stat, a link whose target is missing would count as
    // absent and a wrongly created one could go unnoticed.
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(SceneArchive, ExtractsIntoItsFolderLoadsTheIndexAndReExtracts)
{
    testsupport::ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    ASSERT_EQ(0, ::mkdir(scratch.file("scenes").c_str(), 0700));
    const std::string archive = scratch.file("scenes/My Scene-2.ZIP");
    // The third member would land beside the scene folder, directly in the temporary directory, if
    // its ".." were followed.
    testsupport::writeZipMembers(archive, {{"index.xml", kIndex}, {"pic.png", "x"}, {"../x.txt", "escaped"}});
    addLinkMember(archive, "link", "/etc");

    const std::string temp = common::getTempDirectory().asStringForLogging();
    const std::string folder = temp + "DORV_My_Scene___ZIP10758136";
    // Leftovers of an earlier run are removed first; otherwise the checks below could pass or fail
    // because of old files.
    common::removeDirectory(Path::fromUTF8(folder.c_str()));
    ::unlink((temp + "x.txt").c_str());

    // The archive is opened by a relative path, so the scratch folder has to be the working
    // directory. Being declared after scratch, the guard leaves that folder before it is deleted.
    CwdGuard cwd(scratch.path);
    ASSERT_TRUE(cwd.ok);
    RecordingForward forward;
    NoviroDataSource source;
    source.setDelegate(&forward);
    Path extracted;
    ASSERT_TRUE(source.loadSceneArchive(Path::fromUTF8("scenes/My Scene-2.ZIP"), &extracted));
    EXPECT_EQ(folder, std::string(extracted.asStringForLogging()));
    // Shows that the index was read after extraction and not merely unpacked.
    EXPECT_TRUE(forward.has("willAdd o1"));
    EXPECT_TRUE(exists(folder + "/pic.png"));
    // Nothing outside the folder, and no link made.
    EXPECT_FALSE(exists(temp + "x.txt"));
    EXPECT_FALSE(exists(folder + "/link"));

    // Loading again deletes and re-extracts; a link left inside is removed, not followed.
    std::ofstream(folder + "/stale.txt") << "old";
    std::ofstream(scratch.file("outside.txt")) << "keep";
    // The link leads to the scratch folder, which holds outside.txt and the archive itself. A
    // deletion that followed it would destroy both, and the second extraction would have nothing
    // to read.
    ASSERT_EQ(0, ::symlink(scratch.path.c_str(), (folder + "/escape").c_str()));
    ASSERT_TRUE(source.loadSceneArchive(Path::fromUTF8("scenes/My Scene-2.ZIP")));
    EXPECT_FALSE(exists(folder + "/stale.txt"));
    EXPECT_FALSE(exists(folder + "/escape"));
    EXPECT_TRUE(exists(scratch.file("outside.txt")));
    EXPECT_TRUE(exists(folder + "/index.xml"));
    // The content is dropped before the folder its files came from is removed.
    source.setDelegate(nullptr);
    common::removeDirectory(Path::fromUTF8(folder.c_str()));
}

TEST(SceneArchive, MissingArchiveFailsWithTheFolderGiven)
{
    RecordingForward forward;
    NoviroDataSource source;
    source.setDelegate(&forward);
    Path extracted;
    // The folder is reported even on failure. Its hash is left out of the comparison, which looks
    // for the readable part of the name.
    EXPECT_FALSE(source.loadSceneArchive(Path::fromUTF8("/nonexistent/demo.zip"), &extracted));
    EXPECT_NE(std::string::npos, std::string(extracted.asStringForLogging()).find("DORV_demo_zip"));
    source.setDelegate(nullptr);
}

// A document from the network names only the scene's own files and web addresses.
TEST(SceneDocuments, NetworkDocumentsMayNotNameLocalFiles)
{
    testsupport::ScratchDir scratch;
    // The file really exists, so a refusal below cannot be explained by a missing file.
    std::ofstream(scratch.file("secret.xml")) << "<TrackingData/>";
    const std::string secret = scratch.file("secret.xml");
    RecordingForward forward;
    NoviroDataSource source;
    source.setDelegate(&forward);

    // The callback address gives the document a web origin. Its references cover an absolute path,
    // a path climbing out through "..", a file URL and, for d, a plain relative name.
    const std::string body = "<Results Callbackurl='http://127.0.0.1:1/scene/index.xml'>"
                             "<Trackingdata Url='" + secret + "'/>"
                             "<Dorv>" + secret + "</Dorv>"
                             "<Object Id='a'><Assets3d><Model>" + secret + "</Model></Assets3d></Object>"
                             "<Object Id='b'><Assets3d><Model>../../etc/passwd</Model></Assets3d></Object>"
                             "<Object Id='c'><Assets3d><Model>file:///etc/passwd</Model></Assets3d></Object>"
                             "<Object Id='d'><Assets3d><Model>models/ok.obj</Model></Assets3d></Object>"
                             "</Results>";
    TrelvoWorldRequestPOIsSearch* request = new TrelvoWorldRequestPOIsSearch();
    ASSERT_EQ(200, request->handleResponse(body.data(), body.size()));
    source.onTrelvoWorldRequestFinished(200, request);

    EXPECT_TRUE(source.getPendingTrackingConfiguration().empty());
    EXPECT_EQ(0, forward.count("loadTrackingConfiguration"));
    EXPECT_EQ(0, forward.count("loadDORVWebPage"));
    for (const char* id : {"a", "b", "c"}) {
        // A refused reference does not cost the object: a, b and c are still added, with an empty
        // model address.
        ASSERT_NE(nullptr, source.getPOIForID(id)) << id;
        EXPECT_EQ("", source.getPOIForID(id)->modelURL) << id;
    }
    // The accepted name is stored as written, not yet joined to the callback address.
    EXPECT_EQ("models/ok.obj", source.getPOIForID("d")->modelURL);

    // The same names in a local results file keep their meaning.
    std::ofstream(scratch.file("index.xml")) << "<Results><Trackingdata Url='" + secret + "'/></Results>";
    ASSERT_TRUE(source.loadPOIsFromFile(Path::fromUTF8(scratch.file("index.xml").c_str()),
                                        Path::fromUTF8(scratch.path.c_str())));
    // The very path that was refused above is now pending, so the origin of the document decides
    // and not the form of the path.
    EXPECT_EQ(secret, std::string(source.getPendingTrackingConfiguration().asStringForLogging()));
    source.setDelegate(nullptr);
}

}  // namespace
}  // namespace trelvo
