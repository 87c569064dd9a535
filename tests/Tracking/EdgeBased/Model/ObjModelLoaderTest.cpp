/*
 * Runs the OBJ loader on short texts written to a temporary file and compares the resulting index
 * arrays, vertices, boxes and the exact text on stderr. The cases are tables of input and expected
 * result, and a shared fixture does the writing, loading and capturing. Two ways of reading are
 * covered: strict, where a wrong token count or an illegal command makes the load fail, and auto
 * conversion, where such lines become warnings and larger faces are cut into triangles. Vertex
 * references outside the file's vertex range fail in both. Further tests cover overlong lines, the
 * octree variant, readers that are not open, and reading from memory.
 */
#include "Tracking/EdgeBased/Model/ObjModelLoader.h"

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace trelvo::tracking::scene;
using trelvo::IntrusivePointer;
using V = Eigen::Vector3f;

namespace {

// Gives each test its own directory and a fixed log level. loadText refreshes path_ and log on
// every call, so anything built from them, such as header(), has to be evaluated after the load it
// belongs to.
class ObjModelLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        // Saved before the step that can fail: gtest still runs TearDown after a fatal failure in
        // SetUp, and TearDown puts this level back.
        savedLevel_ = trelvo::getLogLevel();
        // The expected messages appear at level 1; at level 2 even the errors are silent, as the
        // end of OctreeModelAndFailures shows.
        trelvo::setGlobalLogLevel(1);
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, so
        // the pattern has to be a writable string that ends with them.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trelvo-objtest-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The files go first because rmdir removes only an empty directory. A test that calls
        // loadText several times lists the same path several times; the later remove calls fail
        // and their result is ignored.
        for (const std::string& f : files_) std::remove(f.c_str());
        rmdir(dir_.c_str());
        trelvo::setGlobalLogLevel(savedLevel_);
    }

    std::string writeFile(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        // Binary mode keeps the bytes as given, which the CR LF cases depend on. Opening an
        // existing name truncates it, so a later text replaces the earlier one completely.
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        files_.push_back(path);
        return path;
    }

    // Loads text from a file named model.obj; stderr lands in log.
    IntrusivePointer<IModel> loadText(const std::string& text, bool autoConvert, bool octree = false,
                                      bool printWarnings = true) {
        // Every load reuses the name model.obj, so the path in expected messages stays the same
        // within one test.
        path_ = writeFile("model.obj", text);
        auto reader = trelvo::createArchiveFileReader(trelvo::Path::fromUTF8(path_.c_str()));
        EXPECT_TRUE(reader && reader->isOpen());
        ObjModelLoader loader(octree);
        // Capturing starts just before the load and ends right after it, so log holds only what
        // the loader printed. gtest allows one stderr capture at a time, so loadText must not be
        // called while another capture is open.
        testing::internal::CaptureStderr();
        // Strict reading with warnings goes through load(), which is how the tests cover its
        // default behaviour; the other combinations need the explicit flags of createMesh().
        IntrusivePointer<IModel> model = autoConvert || !printWarnings
                                             ? loader.createMesh(reader, printWarnings, autoConvert)
                                             : loader.load(reader);
        log = testing::internal::GetCapturedStderr();
        // A count of 1 means that the local variable here is the only owner left, although the
        // model is still alive.
        EXPECT_EQ(reader->getReferenceCount(), 1) << "the loader keeps no reference";
        return model;
    }

    // The model must not be null, because its type is read to pick the matching cast. Only buffer
    // 0 is returned, and a model without a mesh gives a null pointer.
    static IntrusivePointer<MeshBuffer3D> bufferOf(const IntrusivePointer<IModel>& model) {
        IntrusivePointer<IMesh> mesh;
        if (model->getType() == TriangleModelType)
            mesh = static_cast<TriangleModel*>(model.get())->getMesh();
        else
            mesh = static_cast<OctreeModel*>(model.get())->getMesh();
        return mesh ? mesh->getMeshBuffer(0) : IntrusivePointer<MeshBuffer3D>();
    }

    // First line of the warning summary. It names the file of the latest loadText call.
    std::string header() const { return "Warning: Warnings/errors occurred while loading .obj file '" + path_ + "':\n"; }

    // Stderr output of the latest loadText call; each call overwrites it.
    std::string log;
    std::string path_;
    std::string dir_;
    std::vector<std::string> files_;
    int savedLevel_ = 0;
};

const char kCube8[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";

}  // namespace

TEST_F(ObjModelLoaderTest, SupportsExtension) {
    ObjModelLoader loader(false);
    const struct {
        const char* ext;
        bool ok;
    } cases[] = {{"obj", true}, {"OBJ", true}, {"oBj", true}, {"obj2", false}, {"ob", false}, {"", false},
                 {".obj", false}};
    // The whole extension is compared without regard to case and without a leading dot, so "oBj"
    // matches while "obj2" and ".obj" do not.
    for (const auto& c : cases) EXPECT_EQ(loader.supportsExtension(c.ext), c.ok) << c.ext;
}

// Inputs that strict reading must load, with or without warnings. References count from 1 and
// stored indices from 0, so "f 1 3 4" becomes 0, 2, 3. A negative reference counts back from the
// vertices read so far: after ten vertices, -3 is index 10 - 3 = 7.
TEST_F(ObjModelLoaderTest, StrictReadingAccepts) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint32_t> indices;
        // The count for texture and normal parts is per face, not per reference: 1/4/7, 2//8 and
        // 1/1 are three references in two faces, and the warning says 2.
        std::string warnings;  // after the header; "" = no output at all
    } cases[] = {
        {"plain triangles", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n", {0, 1, 2, 0, 2, 3}, ""},
        {"no line feed at the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3", {0, 1, 2}, ""},
        {"CR LF line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n\r\nf 3 2 1\r\n", {2, 1, 0}, ""},
        {"comments, blanks, groups", "# cube\n\n  \t\no thing\ng part\nv 0 0 0\nv 1 0 0\nv 0 1 0\n   # x\nf 1 2 3\n",
         {0, 1, 2}, ""},
        {"relative references",
         std::string(kCube8) + "v 2 2 2\nv 3 3 3\nf -3 -2 -1\n", {7, 8, 9}, ""},
        {"texture and normal parts", std::string(kCube8) + "f 1/4/7 2//8 3\nf 1/1 2 3\n", {0, 1, 2, 0, 1, 2},
         "Warning: Warning: 2 occurrences of texture/normal information in command 'f' ignored (materials not "
         "supported).\n"},
        {"ignored commands counted",
         std::string(kCube8) +
             "mtllib a.mtl\nusemtl m\nvt 0 0\nvt 1 1\nvn 0 0 1\nvp 0.5\ns 1\nf 1 2 3\n",
         {0, 1, 2},
         "Warning: Warning: Commands 'mtllib/usemtl' ignored (materials not supported).\n"
         "Warning: Warning: Commands 's' ignored (materials/shading not supported).\n"
         "Warning: Warning: 1 occurrences of command 'vn' ignored (vertex normals not supported).\n"
         "Warning: Warning: 2 occurrences of command 'vt' ignored (vertex textures not supported).\n"
         "Warning: Warning: 1 occurrences of command 'vp' ignored (parameter space not supported).\n"},
        {"empty file", "", {}, "Warning: Warning: No vertices found\nWarning: Warning: No faces found\n"},
        {"only comments", "# nothing\n\n\t\r\n", {}, "Warning: Warning: No vertices found\nWarning: Warning: No faces found\n"},
        {"vertices without faces", kCube8, {}, "Warning: Warning: No faces found\n"},
    };
    for (const Case& c : cases) {
        IntrusivePointer<IModel> model = loadText(c.text, false);
        ASSERT_TRUE(model) << c.name << "\n" << log;
        EXPECT_EQ(model->getType(), TriangleModelType);
        auto buffer = bufferOf(model);
        // Even an empty file must produce a mesh with a buffer; its index array is then empty.
        ASSERT_TRUE(buffer) << c.name;
        EXPECT_EQ(buffer->getIndexArray(), c.indices) << c.name;
        // The header is expected only together with at least one warning, so a file without
        // remarks must print nothing.
        EXPECT_EQ(log, c.warnings.empty() ? std::string() : header() + c.warnings) << c.name;
    }
}

TEST_F(ObjModelLoaderTest, VertexValuesAndBox) {
    // Covers an exponent (3e1 is 30), a negative number and two spaces after the command, all of
    // which strict reading accepts for vertices.
    IntrusivePointer<IModel> model = loadText("v 1.5 -2 3e1\nv  4 5 6\nv 0 0 0\nf 1 2 3\n", false);
    ASSERT_TRUE(model) << log;
    auto buffer = bufferOf(model);
    ASSERT_EQ(buffer->getVertexCount(), 3u);
    EXPECT_EQ(buffer->getVertices()[0], V(1.5f, -2.f, 30.f));
    EXPECT_EQ(buffer->getVertices()[1], V(4, 5, 6));
    // Smallest and largest value per axis over the three vertices: x from 0 to 4, y from -2 to 5,
    // z from 0 to 30.
    EXPECT_EQ(buffer->getBoundingBox(), BoundingBox(V(0, -2, 0), V(4, 5, 30)));
    auto mesh = static_cast<TriangleModel*>(model.get())->getMesh();
    // With a single buffer, the box of the mesh has to equal the box of that buffer.
    EXPECT_EQ(mesh->getBoundingBox(), buffer->getBoundingBox());
}

// A wrong number of parts ends the load with one error and no summary header. A space before the
// line end counts as one more part, so "f 1 2 3 " is reported as 4D. The quad refers to vertices
// that do not exist, yet the count is what gets reported, so it is checked before the range.
TEST_F(ObjModelLoaderTest, StrictReadingStopsAtWrongTokenCounts) {
    struct Case {
        const char* name;
        std::string text;
        // The quoted line keeps its line feed, which is why the closing quote follows a \n.
        std::string error;  // with %P for the path
    } cases[] = {
        {"space before the line end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 \n",
         "ERROR: ERROR while loading .obj-file '%P', line 4: illegal 4D face definition 'f 1 2 3 \n'. Use 3D "
         "triangles or enable auto-obj-conversion.\n"},
        {"quad", "v 0 0 0\nf 1 2 3 4\n",
         "ERROR: ERROR while loading .obj-file '%P', line 2: illegal 4D face definition 'f 1 2 3 4\n'. Use 3D "
         "triangles or enable auto-obj-conversion.\n"},
        {"2D vertex", "# c\nv 1 2\n",
         "ERROR: ERROR while loading .obj-file '%P', line 2: illegal 2D vertex definition 'v 1 2\n'. Use 3D "
         "vertices or enable auto-obj-conversion.\n"},
        {"4D vertex", "v 1 2 3 4\n",
         "ERROR: ERROR while loading .obj-file '%P', line 1: illegal 4D vertex definition 'v 1 2 3 4\n'. Use 3D "
         "vertices or enable auto-obj-conversion.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(loadText(c.text, false)) << c.name;
        std::string expected = c.error;
        // The path is known only after loadText has written the file, so the placeholder is filled
        // in here. Each error text must contain %P, since the result of find is used unchecked.
        expected.replace(expected.find("%P"), 2, path_);
        EXPECT_EQ(log, expected) << c.name;
    }
}

// Unlike a wrong part count, an illegal command does not end reading at once: the last case
// expects both bad lines, 9 and 11, in file order. Each text also holds a well-formed face, and
// the load is still refused.
TEST_F(ObjModelLoaderTest, IllegalCommandsFailStrictReading) {
    struct Case {
        const char* name;
        std::string text;
        // The number is the line in the whole file, so text after the cube starts with 9.
        std::vector<std::string> illegalLines;  // "line: text"
    } cases[] = {
        {"reference 0", std::string(kCube8) + "f 0 1 2\nf 1 2 3\n", {"9: f 0 1 2\n"}},
        {"reference of four parts", std::string(kCube8) + "f 1/2/3/4 1 2\nf 1 2 3\n", {"9: f 1/2/3/4 1 2\n"}},
        {"reference not a number", std::string(kCube8) + "f a 1 2\nf 1 2 3\n", {"9: f a 1 2\n"}},
        {"reference beyond 32 bits", std::string(kCube8) + "f 1 2 99999999999\nf 1 2 3\n", {"9: f 1 2 99999999999\n"}},
        {"group without a name", std::string(kCube8) + "g\nf 1 2 3\n", {"9: g\n"}},
        {"vertex parts separated by tabs", "v\t1\t2\t3\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {"1: v\t1\t2\t3\n"}},
        {"unknown commands in order", std::string(kCube8) + "l 1 2\nf 1 2 3\nV 1 2 3\n",
         {"9: l 1 2\n", "11: V 1 2 3\n"}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(loadText(c.text, false)) << c.name;
        std::string expected = header() + "ERROR: ERROR: " + std::to_string(c.illegalLines.size()) +
                               " unknown/illegal commands found, aborting loading process:\n";
        for (const std::string& l : c.illegalLines) {
            // Splits at the first ": ", so "9: g\n" gives the number 9 and the text "g\n". That
            // text brings its own line feed and the message adds another, which leaves an empty
            // line in the log.
            const size_t colon = l.find(": ");
            expected += "ERROR: ERROR: illegal command in line " + l.substr(0, colon) + ": " + l.substr(colon + 2) + "\n";
        }
        EXPECT_EQ(log, expected) << c.name;
    }
}

// The message gives the reference as a number counted from 1, with x, y or z for its place in the
// face. Relative references are resolved first: with 8 vertices, -9 becomes 8 + 1 - 9 = 0, and
// -2147483648 becomes -2147483639.
TEST_F(ObjModelLoaderTest, VertexNumbersOutOfRangeAreRefused) {
    struct Case {
        const char* name;
        std::string faces;
        std::string error;
    } cases[] = {
        {"third reference past the end", "f 1 2 3\nf 1 2 9\n",
         "ERROR: ERROR while loading .obj-file: Face 2, vertex z-index '9' out of range [1, 8]. Aborting.\n"},
        {"first reference past the end", "f 9 1 2\n",
         "ERROR: ERROR while loading .obj-file: Face 1, vertex x-index '9' out of range [1, 8]. Aborting.\n"},
        {"relative reference before the first vertex", "f 1 -9 2\n",
         "ERROR: ERROR while loading .obj-file: Face 1, vertex y-index '0' out of range [1, 8]. Aborting.\n"},
        {"relative reference far before the first vertex", "f 1 2 -2147483648\n",
         "ERROR: ERROR while loading .obj-file: Face 1, vertex z-index '-2147483639' out of range [1, 8]. "
         "Aborting.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(loadText(std::string(kCube8) + c.faces, false)) << c.name;
        EXPECT_EQ(log, c.error) << c.name;
    }
    // A reference relative to the vertices read so far, not to the file's total.
    EXPECT_FALSE(loadText("v 0 0 0\nv 1 0 0\nf -1 -2 -3\nv 0 1 0\n", false));
    // When the face is read there are two vertices, so -1, -2 and -3 become 2, 1 and 0. The range
    // in the message uses the total of 3, which includes the vertex after the face.
    EXPECT_EQ(log, "ERROR: ERROR while loading .obj-file: Face 1, vertex z-index '0' out of range [1, 3]. Aborting.\n");
}

TEST_F(ObjModelLoaderTest, AutoConversion) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint32_t> indices;
        std::vector<V> vertices;  // checked when not empty
        std::string warnings;     // after the header
    } cases[] = {
        {"quad becomes a fan", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", {0, 1, 2, 0, 2, 3}, {},
         "Warning: Warning: No faces found\n"
         "Warning: Warning: 1 occurrences of non-triangular surfaces in command 'f' ignored (faces have to be 3d "
         "triangles).\n"
         "Warning: Warning: 1 triangles were created from non-triangular faces.\n"},
        {"2D vertices get z 0", "v 1 2\nv 3 4\nv 5 6 7\nf 1 2 3\n", {0, 1, 2}, {V(1, 2, 0), V(3, 4, 0), V(5, 6, 7)},
         "Warning: Warning: 2 occurrences of non-3D vertices found. Set z-coordinate to 0.0.\n"},
        {"two references add nothing", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 1 2 3\n", {0, 1, 2}, {},
         "Warning: Warning: 1 occurrences of non-triangular surfaces in command 'f' ignored (faces have to be 3d "
         "triangles).\n"},
        {"pentagon with an invalid pair", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\nf 1 2 x 4 5\nf 1 2 3\n",
         {0, 3, 4, 0, 1, 2}, {},
         "Warning: Warning: 1 occurrences of non-triangular surfaces in command 'f' ignored (faces have to be 3d "
         "triangles).\n"
         "Warning: Warning: 2 unknown/illegal commands found:\n"
         "Warning: Warning: illegal command in line 6: f 1 2 x 4 5\n\n"
         "Warning: Warning: illegal command in line 6: f 1 2 x 4 5\n\n"},
        {"illegal lines reported, loading goes on", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 2 3 4\nf\nf 1 2 3\n", {0, 1, 2}, {},
         "Warning: Warning: 2 unknown/illegal commands found:\n"
         "Warning: Warning: illegal command in line 4: v 1 2 3 4\n\n"
         "Warning: Warning: illegal command in line 5: f\n\n"},
    };
    for (const Case& c : cases) {
        IntrusivePointer<IModel> model = loadText(c.text, true);
        ASSERT_TRUE(model) << c.name << "\n" << log;
        auto buffer = bufferOf(model);
        EXPECT_EQ(buffer->getIndexArray(), c.indices) << c.name;
        if (!c.vertices.empty()) {
            EXPECT_EQ(buffer->getVertexArray(), c.vertices) << c.name;
        }
        // Each case produces at least one warning, so the header is expected unconditionally.
        EXPECT_EQ(log, header() + c.warnings) << c.name;
    }

    // Without the summary nothing is printed, also not the illegal lines.
    EXPECT_TRUE(loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nf 1 2 3 1\n", true, false, false));
    EXPECT_EQ(log, "");
    // Out-of-range vertex numbers fail in converting mode too.
    EXPECT_FALSE(loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 4\n", true, false, false));
    // The face number counts triangles after conversion: 1 2 3 is in range, and the second fan
    // triangle, 1 3 4, is the one refused. Turning the warnings off does not silence this error.
    EXPECT_EQ(log, "ERROR: ERROR while loading .obj-file: Face 2, vertex z-index '4' out of range [1, 3]. Aborting.\n");
}

TEST_F(ObjModelLoaderTest, LongLinesContinueAsNextLine) {
    // 511 bytes make one line; the rest ("3\n") is read as a line of its own.
    const std::string longFace = "f 1" + std::string(507, ' ') + "2 3\n";
    EXPECT_FALSE(loadText(std::string(kCube8) + longFace, false));
    EXPECT_NE(log.find("line 9: illegal 2D face definition"), std::string::npos) << log;

    // A comment that fills exactly one buffer and continues with a command.
    std::string text = "#" + std::string(509, 'x') + "\n" + std::string(kCube8) + "f 1 2 3\n";
    // 1 + 509 + 1 = 511 bytes, so the line feed is the last byte that fits and the first vertex
    // starts a fresh line.
    EXPECT_TRUE(loadText(text, false)) << log;
    // Here 1 + 510 bytes fill the buffer without a line feed, so "v 5 5 5" is read as a command of
    // its own. It becomes vertex 1 and raises the total to 9; without it, reference 9 would be out
    // of range.
    text = "#" + std::string(510, 'x') + "v 5 5 5\n" + std::string(kCube8) + "f 9 1 2\n";
    EXPECT_TRUE(loadText(text, false)) << log;
    EXPECT_EQ(bufferOf(loadText(text, false))->getVertices()[0], V(5, 5, 5));
}

TEST_F(ObjModelLoaderTest, OctreeModelAndFailures) {
    IntrusivePointer<IModel> model = loadText(std::string(kCube8) + "f 1 2 3\nf 5 6 7\n", false, true);
    ASSERT_TRUE(model) << log;
    ASSERT_EQ(model->getType(), OctreeModelType);
    auto* octreeModel = static_cast<OctreeModel*>(model.get());
    // The limit the loader hands to the octree model. Two triangles are 6 indices, far below it,
    // so the tree stays a single node.
    EXPECT_EQ(octreeModel->getMinIndicesPerNode(), 256);
    ASSERT_TRUE(octreeModel->getOctree());
    EXPECT_EQ(octreeModel->getOctree()->getNodeCount(), 1u);
    EXPECT_EQ(octreeModel->getBoundingBox(), BoundingBox(V(0, 0, 0), V(1, 1, 1)));

    // A file without faces still gives a model, without an octree node holding triangles.
    model = loadText(kCube8, false, true, false);
    ASSERT_TRUE(model);
    // The only buffer has no indices and is skipped when chunks are built, yet the loader still
    // returns the model.
    EXPECT_EQ(static_cast<OctreeModel*>(model.get())->getMeshChunks().size(), 0u);

    // No open file.
    ObjModelLoader loader(false);
    auto missing = trelvo::createArchiveFileReader(trelvo::Path::fromUTF8((dir_ + "/missing.obj").c_str()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loader.load(missing));
    EXPECT_FALSE(loader.load(trelvo::RefCountedPtr<trelvo::IFileReader>()));
    // One message per call: a reader for a missing file and a null reader are refused in the same
    // way.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: ObjMeshLoader::createMesh(): File not open.\nERROR: ObjMeshLoader::createMesh(): File not open.\n");

    // Messages stay silent above log level 1.
    trelvo::setGlobalLogLevel(2);
    // The wrong part count still makes the load fail; the log level only hides the message.
    EXPECT_FALSE(loadText("f 1 2\n", false));
    EXPECT_EQ(log, "");
}

// The loader works from the reader alone, so the same text format loads without any file on disk.
TEST_F(ObjModelLoaderTest, ReadsFromMemory) {
    const std::string text = std::string(kCube8) + "f 8 7 6\n";
    auto reader = trelvo::createMemoryReader(text.data(), text.size());
    ObjModelLoader loader(false);
    IntrusivePointer<IModel> model = loader.load(reader);
    ASSERT_TRUE(model);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(bufferOf(model)->getIndexArray(), (std::vector<uint32_t>{7, 6, 5}));
}
