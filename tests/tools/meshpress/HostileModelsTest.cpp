// Models made to hurt the converter: cyclic and deep COLLADA node graphs,
// material libraries far above what a model may cost, a scene without
// geometry. Each is refused (or converted) in bounded time and memory, never
// a crash.
#include "MeshpressTestSupport.h"

#include "tests/support/HostileFiles.h"
#include "tools/meshpress/ModelBudget.h"

#include <gtest/gtest.h>

namespace {

using namespace meshpresstest;

// Leaves the COLLADA element open; kDaeTail closes it, and the libraries of a test go in between.
const char* const kDaeHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
    "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n";
// The url must match the id that visualScene() writes, or the scene would refer to nothing.
const char* const kDaeTail = "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";

std::string visualScene(const std::string& nodes)
{
    return "<library_visual_scenes><visual_scene id=\"scene\">" + nodes + "</visual_scene></library_visual_scenes>\n";
}

// `depth` nodes, each inside the one before.
std::string nestedNodes(int depth)
{
    // All start tags come first, then as many end tags, so a loop is enough at any depth. Depth 2
    // gives n1 inside n0.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<node id=\"n" + std::to_string(i) + "\">";
    for (int i = 0; i < depth; ++i)
        text += "</node>";
    return text;
}

// Node A holds an instance of B and B one of A.
std::string cyclicDae()
{
    // The cycle sits in the node library, and the visual scene enters it through A. Following the
    // references would go from A to B and back without end.
    return std::string(kDaeHead) +
           "<library_nodes><node id=\"A\" name=\"A\"><instance_node url=\"#B\"/></node>"
           "<node id=\"B\" name=\"B\"><instance_node url=\"#A\"/></node></library_nodes>\n" +
           visualScene("<node id=\"top\"><instance_node url=\"#A\"/></node>") + kDaeTail;
}

TEST(MeshpressHostileModels, CyclicAndDeepNodeGraphsAreRefusedNotCrashed)
{
    TempFolder dir;
    struct Case {
        const char* name;
        std::string text;
        const char* problem;
    };
    // One graph that never ends and one that is merely far too deep, at 10000 levels against 1024.
    // They have to be told apart by the problem they report.
    const Case cases[] = {
        {"cycle.dae", cyclicDae(), "the node graph has a cycle"},
        {"deep.dae", std::string(kDaeHead) + visualScene(nestedNodes(10000)) + kDaeTail,
         "its nodes are nested more than 1024 deep"},
    };
    for (const Case& c : cases) {
        writeText(dir.file(c.name), c.text);
        const RunResult r = runMeshpress({c.name}, dir.path);
        // A refusal has to end the program with its own status. A crash or a killed process would
        // not give this one together with the log line checked below.
        EXPECT_EQ(r.status, 252) << c.name << "\n" << r.out << r.err;
        // Takes the four characters of ".dae" off, so cycle.dae is looked up as cycle.log.
        const std::string log = readText(dir.file(std::string(c.name).substr(0, std::string(c.name).size() - 4) + ".log"));
        EXPECT_NE(log.find(std::string("Error: the model file ") + c.name + " is refused: "), std::string::npos) << log;
        EXPECT_NE(log.find(c.problem), std::string::npos) << log;
        EXPECT_LT(r.seconds, hostile::cpuBound(5.0)) << c.name;
    }
    // A thousand levels are within what a model may have.
    writeText(dir.file("thousand.dae"), std::string(kDaeHead) + visualScene(nestedNodes(1000)) + kDaeTail);
    // 1000 levels stay below the limit of 1024, so the whole conversion has to cope with them and
    // not only the check in front of it.
    const RunResult r = runMeshpress({"thousand.dae"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(MeshpressHostileModels, ThirtyThousandMaterialsAreRefusedInBoundedTimeAndMemory)
{
    TempFolder dir;
    std::string mtl;
    // Every material names a texture of its own, so the library is costly in both respects.
    for (int i = 0; i < 30000; ++i)
        mtl += "newmtl m" + std::to_string(i) + "\nKd 0.5 0.5 0.5\nmap_Kd t" + std::to_string(i) + ".png\n";
    writeText(dir.file("many.mtl"), mtl);
    // The model uses one material out of 30000. The refusal shows that the count is of what the
    // library holds and not of what the faces use.
    writeText(dir.file("many.obj"), "mtllib many.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m7\nf 1 2 3\n");
    const RunResult r = runMeshpress({"many.obj"}, dir.path);
    EXPECT_EQ(r.status, 252) << r.out;
    EXPECT_NE(r.out.find("Error: the model file many.obj is refused: its material files hold 30000 materials, more "
                         "than the 4096 a model may have."),
              std::string::npos)
        << r.out;
    // The sanitizers' own memory does not count.
    if (hostile::kMemoryBoundsApply) {
        // 400 megabytes, as the value is in kilobytes.
        EXPECT_LT(r.peakKilobytes, 400 * 1024);
    }
    EXPECT_LT(r.seconds, hostile::cpuBound(10.0));
    // A refused model must leave no output behind.
    EXPECT_FALSE(exists(dir.file("many.tfbx")));

    // Naming the same library once per line counts it every time.
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    writeText(dir.file("few.mtl"), "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0\n");
    // 3000 statements with two materials each make 6000, above the limit of 4096, although the
    // library itself is tiny.
    for (int i = 0; i < 3000; ++i)
        obj = "mtllib few.mtl\n" + obj;
    writeText(dir.file("again.obj"), obj);
    const RunResult again = runMeshpress({"again.obj"}, dir.path);
    EXPECT_EQ(again.status, 252) << again.out;
    EXPECT_NE(again.out.find("material files hold 6000 materials"), std::string::npos) << again.out;
}

TEST(MeshpressHostileModels, ANodeWithoutGeometryContributesNothing)
{
    TempFolder dir;
    // The node has a transform but no instance of a geometry, so there is nothing to make a mesh
    // from.
    writeText(dir.file("lonely.dae"),
              std::string(kDaeHead) +
                  visualScene("<node id=\"lonely\" name=\"lonely\"><matrix sid=\"matrix\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 "
                              "1</matrix></node>") +
                  kDaeTail);
    const RunResult r = runMeshpress({"lonely.dae"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    // Such a scene is no error: an output without a mesh is written and the status stays 0.
    EXPECT_NE(r.out.find("writing tfbx file done. [0 mesh]\n"), std::string::npos) << r.out;
}

TEST(MeshpressHostileModels, AMissingMaterialFileIsNamedInAWarning)
{
    TempFolder dir;
    writeText(dir.file("tri.obj"), "mtllib nothere.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const RunResult r = runMeshpress({"tri.obj"}, dir.path);
    // The geometry is complete without the library, so the model is converted and the log carries
    // the warning.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(readText(dir.file("tri.log"))
                  .find("Warning: tri.obj: the material file \"nothere.mtl\" named by the model is missing"),
              std::string::npos)
        << r.out;
}

// Assimp's OBJ reader crashes on a texture map (and other statements)
// before the library's first material: such a file is refused first.
TEST(MeshpressHostileModels, AMaterialFileTheImporterCannotTakeIsRefused)
{
    TempFolder dir;
    writeText(dir.file("tri.obj"), "mtllib tri.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    writeText(dir.file("tri.mtl"), "map_Kd wood.png\nnewmtl wood\n");
    const RunResult r = runMeshpress({"tri.obj"}, dir.path);
    EXPECT_EQ(r.status, 252) << r.out << r.err;
    EXPECT_NE(r.out.find("Error: the model file tri.obj is refused: its material file \"tri.mtl\" has a statement on "
                         "line 1, before its first newmtl."),
              std::string::npos)
        << r.out;
}

// The budget check on its own, over the limits of a small budget.
TEST(ModelBudget, ColladaGraphsAgainstTheBudget)
{
    // Every limit is small enough for a case to cross it with a few words of text. Limits that are
    // not set here keep their defaults.
    meshpress::ModelBudget budget;
    budget.maxNodeDepth = 4;
    budget.maxNodes = 20;
    budget.maxMaterials = 2;
    budget.maxTextures = 1;
    // The case with 33 floats amounts to 11 positions of three, one more than this.
    budget.maxVertices = 10;
    // Each of L1..L3 holds two instances of the next: L1 expands to 15
    // nodes, with L2, L3 and L4 themselves 26.
    std::string fan = "<library_nodes>";
    // Counted from the end, L4 is 1 node, L3 1 + 2 = 3, L2 1 + 6 = 7 and L1 1 + 14 = 15, together
    // 26. The chain is only 4 deep, so the depth limit stays out of it and the number of nodes
    // decides.
    for (int i = 1; i <= 3; ++i)
        fan += "<node id=\"L" + std::to_string(i) + "\"><instance_node url=\"#L" + std::to_string(i + 1) +
               "\"/><instance_node url=\"#L" + std::to_string(i + 1) + "\"/></node>";
    fan += "<node id=\"L4\"/></library_nodes>";
    struct Case {
        std::string text;
        const char* problem;  // empty: within the budget
    };
    // Cases come in pairs around a rule where they can: 4 levels pass and 5 do not. Tags inside a
    // comment or CDATA are text and count for nothing. In the instance case no tree is written
    // deeper than 3, but y, its child and the three levels of x make 5. References to an unknown
    // id or into another file are accepted.
    const Case cases[] = {
        {nestedNodes(4), ""},
        {nestedNodes(5), "nested more than 4 deep"},
        {"<!-- <node><node><node><node><node> --><![CDATA[<node><node><node><node><node>]]>" + nestedNodes(2), ""},
        {"<c:node id=\"a\"><c:node><c:node><c:node/></c:node></c:node></c:node>", ""},
        {"<node id=\"a\"><node id=\"b\"><instance_node url=\"#a\"/></node></node>", "cycle"},
        {"<node id=\"self\"><instance_node url='#self'/></node>", "cycle"},
        // Instances deepen the graph as nesting does.
        {"<node id=\"x\"><node><node/></node></node><node id=\"y\"><node><instance_node url=\"#x\"/></node></node>",
         "nested 5 deep"},
        {fan, "expands to more than 20 nodes"},
        {"<library_materials><material id=\"a\"/><material id=\"b\"/><material id=\"c\"/></library_materials>",
         "3 materials"},
        {"<image id=\"a\"/><image id=\"b\"/>", "2 images"},
        {"<float_array count=\"33\">0</float_array>", "33 float values"},
        {"<float_array count=\"999999999999\">0</float_array>", "declares a count of 999999999999"},
        {"<node id=\"unknown\"><instance_node url=\"#nowhere\"/><instance_node url=\"other.dae#x\"/></node>", ""},
    };
    for (const Case& c : cases) {
        // The text goes in as pointer and length, with no need for a terminating NUL.
        const meshpress::BudgetCheck check = meshpress::checkColladaText(c.text.data(), c.text.size(), budget);
        // A case within the budget has to give no problem at all; for the others a part of the
        // message is enough.
        if (!*c.problem)
            EXPECT_EQ(check.problem, "") << c.text;
        else
            EXPECT_NE(check.problem.find(c.problem), std::string::npos) << c.text << "\n" << check.problem;
    }
}

TEST(ModelBudget, ObjFilesAndTheirLibrariesAgainstTheBudget)
{
    TempFolder dir;
    meshpress::ModelBudget budget;
    budget.maxNodes = 2;
    budget.maxMaterials = 3;
    budget.maxTextures = 2;
    budget.maxVertices = 3;
    // Two materials and two maps, within the limits of 3 and 2. The indented newmtl and the bump
    // statement are there to be counted as well.
    writeText(dir.file("two.mtl"), "newmtl a\nmap_Kd a.png\n  newmtl b\nbump b.png\n");
    writeText(dir.file("fallback.mtl"), "newmtl a\nnewmtl b\nnewmtl c\nnewmtl d\n");
    // A folder with the name of a library: it exists, but it cannot be read as a file.
    std::filesystem::create_directory(dir.file("folder.mtl"));
    writeText(dir.file("orphan.mtl"), "# maps\nmap_Kd t.png\nnewmtl a\n");
    // A byte order mark, a comment, an empty line and an indented newmtl may all stand in front
    // without a refusal.
    writeText(dir.file("marked.mtl"), "\xEF\xBB\xBF# made by hand\n\n  newmtl a\nmap_Kd a.png\n");
    // The length is spelled out because the literal holds a NUL, where a plain string would end
    // after 8 characters. The text has 33 in all.
    writeText(dir.file("hidden.mtl"), std::string("Kd 1 1 1\0map_Kd t.png\r\n\rnewmtl a\n", 33));
    // Names from mtllib are looked up in this folder, and the trailing slash lets a name be
    // appended directly.
    const std::string folder = dir.path + "/";
    // defaultMtl is the full path of the library to fall back on, or empty for none. An empty
    // problem or warning means that none may be reported.
    struct Case {
        std::string text;
        std::string defaultMtl;
        const char* problem;
        const char* warning;
    };
    // The first case sits on the limits, with 3 positions and 2 groups and objects, and must pass.
    // Naming two.mtl twice makes 4 materials against 3, also with CRLF and extra blanks. A
    // fallback is counted like a named library, so its 4 materials refuse the model although the
    // warning is given too. The text of 19 characters has a NUL right after the keyword, which
    // leaves the statement without a name.
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\no b\nmtllib two.mtl\n", "", "", ""},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n", "", "4 positions", ""},
        {"g a\ng b\n\tg c\n", "", "3 groups and objects", ""},
        {"mtllib two.mtl\nmtllib two.mtl\n", "", "4 materials", ""},
        {"mtllib two.mtl\r\nmtllib   two.mtl  \r\n", "", "4 materials", ""},
        {"mtllib nothere.mtl\n", "", "", "\"nothere.mtl\" named by the model is missing: its materials"},
        {"mtllib nothere.mtl\n", folder + "fallback.mtl", "4 materials", "is read instead"},
        {"mtllib orphan.mtl\n", "", "\"orphan.mtl\" has a statement on line 2, before its first newmtl", ""},
        {"mtllib marked.mtl\n", "", "", ""},
        // A NUL ends a statement for the importer as a line feed does.
        {"mtllib hidden.mtl\n", "", "\"hidden.mtl\" has a statement on line 1, before its first newmtl", ""},
        // A folder is no material file; a statement without a name names none.
        {"mtllib folder.mtl\n", "", "", "\"folder.mtl\" named by the model is missing"},
        {std::string("mtllib \0folder.mtl\n", 19), "", "", ""},
        // Words that only start like keywords count for nothing.
        {"vn 0 0 1\nvt 0 0\ngroup x\nmtllibrary two.mtl\n", "", "", ""},
    };
    for (const Case& c : cases) {
        const meshpress::BudgetCheck check =
            meshpress::checkObjText(c.text.data(), c.text.size(), folder, c.defaultMtl, budget);
        // Problem and warning are checked apart, because one case may have both.
        if (!*c.problem)
            EXPECT_EQ(check.problem, "") << c.text;
        else
            EXPECT_NE(check.problem.find(c.problem), std::string::npos) << c.text << "\n" << check.problem;
        if (*c.warning) {
            // Stops here unless there is exactly one warning, as the next check reads the first
            // element.
            ASSERT_EQ(check.warnings.size(), 1u) << c.text;
            EXPECT_NE(check.warnings[0].find(c.warning), std::string::npos) << check.warnings[0];
        } else {
            EXPECT_TRUE(check.warnings.empty()) << c.text;
        }
    }
    // Textures count as well.
    budget.maxMaterials = 10;
    // two.mtl read twice gives 4 materials and 4 maps. With 10 materials allowed, only the maps
    // are over their limit, so the message has to be about them; in the table above the materials
    // were reported first.
    budget.maxTextures = 3;
    const std::string twice = "mtllib two.mtl\nmtllib two.mtl\n";
    EXPECT_NE(meshpress::checkObjText(twice.data(), twice.size(), folder, "", budget).problem.find("4 texture maps"),
              std::string::npos);
}

}  // namespace
