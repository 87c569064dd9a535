/*
 * Surrounds the converter tests with scratch files, child processes and a model to convert. A test
 * usually makes a TempFolder, writes a source file into it, runs a program there and then compares
 * the captured output and the files left behind. The model starts as COLLADA text in memory, so it
 * has to be saved with writeText before exportFbx can hand its path to the assimp program.
 * Failures come back as values, such as an empty path, an empty string, a status or false, and it
 * is up to the test to check them. The functions are inline so that several test sources can
 * include them.
 */
#ifndef TRELVO_TESTS_MESHPRESS_SUPPORT_H
#define TRELVO_TESTS_MESHPRESS_SUPPORT_H

// Helpers of the converter tests: a temp folder, running the meshpress
// program, model files written here (COLLADA, OBJ) and FBX files written
// from them by Assimp's exporter, and PNG pictures.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; the spawned programs receive the test's own
// environment through it.
extern char** environ;

namespace meshpresstest {

// Owns the folder for its lifetime and deletes it with everything inside. Do not copy an object:
// both would name the same folder, and the first one destroyed removes it for the other.
struct TempFolder {
    // Without a trailing slash; empty when the folder could not be made, in which case the
    // destructor removes nothing.
    std::string path;
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp writes the unique name over
        // the six X characters, so it needs a modifiable buffer.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/meshpress-test-XXXXXX";
        if (::mkdtemp(&pattern[0]))
            path = pattern;
    }
    ~TempFolder()
    {
        // The overload with an error code does not report failures by throwing, which would end
        // the program when leaving a destructor.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    // Only joins the names and creates nothing; subfolders such as "out/model.log" work once the
    // folder exists.
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Replaces any earlier content. Binary mode keeps the bytes as given, and the stream closes on
// return, so another program can read the file at once.
inline void writeText(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A file that cannot be opened gives an empty string, just like an empty file; use exists() where
// the difference matters.
inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// A final newline adds no empty entry, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b". Empty text gives no entries.
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

struct RunResult {
    int status = -1000;  // exit status 0..255, or -1000 when it did not run
    std::string out;
    std::string err;
    // Taken from ru_maxrss, which Linux counts in kilobytes.
    long peakKilobytes = 0;  // the program's peak resident memory
    double seconds = 0;      // wall-clock time of the run
};

// Runs a program (looked up in PATH when it has no '/') in the folder with
// the arguments; standard output and error are collected.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd)
{
    RunResult result;
    // Output goes to files rather than pipes, so a program that prints a lot cannot block on a
    // full pipe while this process is waiting for it to end.
    char outName[] = "/tmp/meshpress-out-XXXXXX";
    char errName[] = "/tmp/meshpress-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child before the program starts; the test's own standard output and
    // folder stay untouched.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The entries point into program and args, which outlive the spawn call. The first entry is
    // the program name and the list must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const auto started = std::chrono::steady_clock::now();
    // Both calls return an error number directly, with 0 for success; pid has a value only in that
    // case.
    const int spawned = program.find('/') == std::string::npos
                            ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                            : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The child has its own duplicates as descriptors 1 and 2, so the parent can release its side
    // before waiting.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    ::close(errFd);
    if (spawned == 0) {
        int status = 0;
        // wait4 fills in the usage of this one child; getrusage would mix in the children of
        // earlier runs.
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        // A program ended by a signal has no exit status, so the result keeps -1000 in that case
        // too.
        if (WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        result.peakKilobytes = usage.ru_maxrss;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Read only after the wait, when the program has written everything, and before the files are
    // unlinked.
    result.out = readText(outName);
    result.err = readText(errName);
    ::unlink(outName);
    ::unlink(errName);
    return result;
}

// MESHPRESS_EXE has to be defined by the build as a string with the program's path; there is no
// default here.
inline RunResult runMeshpress(const std::vector<std::string>& args, const std::string& cwd)
{
    return runProgram(MESHPRESS_EXE, args, cwd);
}

// A column 1 wide and 2 high standing on y = 0: rings of four vertices at
// y = 0, 1, 2. The lower ring follows joint "root", the upper one joint
// "tip", the middle one both by half. Take "walk" moves "tip" from (0, 1, 0)
// to (1, 1, 0) over the given seconds (keys at 0, half and the end). The
// texture, when named, is the diffuse texture of its one material.
inline std::string skinnedColumnDae(const std::string& texture, double seconds = 1.0)
{
    // Vertex i of ring r gets index 4 * r + i, which makes 12 vertices and 36 numbers. The
    // triangles and weights below rely on this numbering.
    std::ostringstream pos;
    for (double y : {0.0, 1.0, 2.0})
        for (int i = 0; i < 4; ++i) {
            // The corners go round the square, so corner i and corner (i + 1) % 4 always share an
            // edge.
            const double xs[4] = {-0.5, 0.5, 0.5, -0.5};
            const double zs[4] = {-0.5, -0.5, 0.5, 0.5};
            pos << xs[i] << " " << y << " " << zs[i] << " ";
        }
    std::vector<int> tris;
    for (int ring = 0; ring < 2; ++ring) {
        const int b = ring * 4, t = b + 4;
        for (int i = 0; i < 4; ++i) {
            // Each side is a quad a, c, d, e cut along a-d. The remainder closes the ring: for
            // ring 0 and i = 3 the corners are 3, 0, 4, 7, giving triangles 3 0 4 and 3 4 7.
            const int a = b + i, c = b + (i + 1) % 4, d = t + (i + 1) % 4, e = t + i;
            tris.insert(tris.end(), {a, c, d, a, d, e});
        }
    }
    // The two caps, wound in opposite directions because they face opposite ways. With 16 side
    // triangles the total is 20.
    tris.insert(tris.end(), {0, 2, 1, 0, 3, 2, 8, 9, 10, 8, 10, 11});
    std::ostringstream p;
    // Every corner writes three indices: vertex, normal and UV. The latter two are 0, as the model
    // has a single normal and a single UV.
    for (int i : tris)
        p << i << " 0 0 ";
    // vcount holds the number of influences of each vertex, and v the pairs of joint index and
    // weight index. Joint 0 is root and 1 is tip; weight 0 is 1 and weight 1 is 0.5, so "0 1 1 1"
    // means half root, half tip.
    std::ostringstream vcount, v;
    for (int i = 0; i < 12; ++i) {
        if (i < 4) {
            vcount << "1 ";
            v << "0 0 ";
        } else if (i < 8) {
            vcount << "2 ";
            v << "0 1 1 1 ";
        } else {
            vcount << "1 ";
            v << "1 0 ";
        }
    }
    // COLLADA writes matrices row by row, so a translation stands in the fourth number of each of
    // the first three rows.
    const char* ident = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    std::ostringstream times, outs;
    times << 0 << " " << seconds / 2 << " " << seconds;
    // One full matrix per key, replacing the joint's own: y stays 1, the joint's rest height,
    // while x goes through 0, 0.5 and 1.
    for (double x : {0.0, 0.5, 1.0})
        outs << "1 0 0 " << x << " 0 1 0 1 0 0 1 0 0 0 0 1 ";
    std::ostringstream d;
    d << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n";
    // The name goes into the XML unescaped, so it must not contain characters such as & or <.
    if (!texture.empty())
        d << "<library_images><image id=\"img\" name=\"img\"><init_from>" << texture
          << "</init_from></image></library_images>\n";
    d << "<library_effects><effect id=\"fx\"><profile_COMMON>\n";
    // The diffuse texture is reached in steps, from sampler samp to surface surf to image img. Its
    // UV0 is tied to the mesh's TEXCOORD set in the instance_material further down.
    if (!texture.empty())
        d << "<newparam sid=\"surf\"><surface type=\"2D\"><init_from>img</init_from></surface></newparam>\n"
             "<newparam sid=\"samp\"><sampler2D><source>surf</source></sampler2D></newparam>\n"
             "<technique sid=\"common\"><lambert><diffuse><texture texture=\"samp\" texcoord=\"UV0\"/></diffuse>"
             "</lambert></technique>\n";
    else
        d << "<technique sid=\"common\"><lambert><diffuse><color>1 0 0 1</color></diffuse></lambert></technique>\n";
    // Apart from the triangle count, the counts here are fixed numbers: 36, 12 and 48 have to
    // change together with the loops above. Sections refer to each other by id, so an id must be
    // renamed at every use. The second bind matrix carries -1 in y because it is the inverse of
    // tip's rest position (0, 1, 0).
    d << "</profile_COMMON></effect></library_effects>\n"
         "<library_materials><material id=\"mat\" name=\"mat\"><instance_effect url=\"#fx\"/></material>"
         "</library_materials>\n"
         "<library_geometries><geometry id=\"box\" name=\"box\"><mesh>\n"
         "<source id=\"box-pos\"><float_array id=\"box-pos-arr\" count=\"36\">"
      << pos.str()
      << "</float_array><technique_common><accessor source=\"#box-pos-arr\" count=\"12\" stride=\"3\">"
         "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
         "</accessor></technique_common></source>\n"
         "<source id=\"box-nrm\"><float_array id=\"box-nrm-arr\" count=\"3\">0 0 1</float_array><technique_common>"
         "<accessor source=\"#box-nrm-arr\" count=\"1\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
         "<param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
         "<source id=\"box-uv\"><float_array id=\"box-uv-arr\" count=\"2\">0.5 0.5</float_array><technique_common>"
         "<accessor source=\"#box-uv-arr\" count=\"1\" stride=\"2\"><param name=\"S\" type=\"float\"/>"
         "<param name=\"T\" type=\"float\"/></accessor></technique_common></source>\n"
         "<vertices id=\"box-vtx\"><input semantic=\"POSITION\" source=\"#box-pos\"/></vertices>\n"
         "<triangles material=\"mat\" count=\""
      << tris.size() / 3
      << "\"><input semantic=\"VERTEX\" source=\"#box-vtx\" offset=\"0\"/>"
         "<input semantic=\"NORMAL\" source=\"#box-nrm\" offset=\"1\"/>"
         "<input semantic=\"TEXCOORD\" source=\"#box-uv\" offset=\"2\" set=\"0\"/><p>"
      << p.str()
      << "</p></triangles>\n</mesh></geometry></library_geometries>\n"
         "<library_controllers><controller id=\"skin\"><skin source=\"#box\"><bind_shape_matrix>"
      << ident
      << "</bind_shape_matrix>\n"
         "<source id=\"skin-joints\"><Name_array id=\"skin-joints-arr\" count=\"2\">root tip</Name_array>"
         "<technique_common><accessor source=\"#skin-joints-arr\" count=\"2\" stride=\"1\">"
         "<param name=\"JOINT\" type=\"name\"/></accessor></technique_common></source>\n"
         "<source id=\"skin-bind\"><float_array id=\"skin-bind-arr\" count=\"32\">"
      << ident
      << " 1 0 0 0 0 1 0 -1 0 0 1 0 0 0 0 1</float_array><technique_common><accessor source=\"#skin-bind-arr\" "
         "count=\"2\" stride=\"16\"><param name=\"TRANSFORM\" type=\"float4x4\"/></accessor></technique_common>"
         "</source>\n"
         "<source id=\"skin-w\"><float_array id=\"skin-w-arr\" count=\"2\">1 0.5</float_array><technique_common>"
         "<accessor source=\"#skin-w-arr\" count=\"2\" stride=\"1\"><param name=\"WEIGHT\" type=\"float\"/>"
         "</accessor></technique_common></source>\n"
         "<joints><input semantic=\"JOINT\" source=\"#skin-joints\"/>"
         "<input semantic=\"INV_BIND_MATRIX\" source=\"#skin-bind\"/></joints>\n"
         "<vertex_weights count=\"12\"><input semantic=\"JOINT\" source=\"#skin-joints\" offset=\"0\"/>"
         "<input semantic=\"WEIGHT\" source=\"#skin-w\" offset=\"1\"/><vcount>"
      << vcount.str() << "</vcount><v>" << v.str()
      << "</v></vertex_weights>\n</skin></controller></library_controllers>\n"
         "<library_animations><animation id=\"walk\" name=\"walk\">\n"
         "<source id=\"t-in\"><float_array id=\"t-in-arr\" count=\"3\">"
      << times.str()
      << "</float_array><technique_common><accessor source=\"#t-in-arr\" count=\"3\" stride=\"1\">"
         "<param name=\"TIME\" type=\"float\"/></accessor></technique_common></source>\n"
         "<source id=\"t-out\"><float_array id=\"t-out-arr\" count=\"48\">"
      << outs.str()
      << "</float_array><technique_common><accessor source=\"#t-out-arr\" count=\"3\" stride=\"16\">"
         "<param name=\"TRANSFORM\" type=\"float4x4\"/></accessor></technique_common></source>\n"
         "<source id=\"t-int\"><Name_array id=\"t-int-arr\" count=\"3\">LINEAR LINEAR LINEAR</Name_array>"
         "<technique_common><accessor source=\"#t-int-arr\" count=\"3\" stride=\"1\">"
         "<param name=\"INTERPOLATION\" type=\"name\"/></accessor></technique_common></source>\n"
         "<sampler id=\"t-samp\"><input semantic=\"INPUT\" source=\"#t-in\"/>"
         "<input semantic=\"OUTPUT\" source=\"#t-out\"/><input semantic=\"INTERPOLATION\" source=\"#t-int\"/>"
         "</sampler>\n<channel source=\"#t-samp\" target=\"tip/matrix\"/>\n"
         "</animation></library_animations>\n"
         "<library_visual_scenes><visual_scene id=\"scene\">\n"
         "<node id=\"root\" sid=\"root\" name=\"root\" type=\"JOINT\"><matrix sid=\"matrix\">"
      << ident
      << "</matrix>\n<node id=\"tip\" sid=\"tip\" name=\"tip\" type=\"JOINT\"><matrix sid=\"matrix\">"
         "1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1</matrix></node></node>\n"
         "<node id=\"model\" name=\"model\"><instance_controller url=\"#skin\"><skeleton>#root</skeleton>\n"
         "<bind_material><technique_common><instance_material symbol=\"mat\" target=\"#mat\">"
         "<bind_vertex_input semantic=\"UV0\" input_semantic=\"TEXCOORD\" input_set=\"0\"/>"
         "</instance_material></technique_common></bind_material>\n"
         "</instance_controller></node>\n</visual_scene></library_visual_scenes>\n"
         "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
    return d.str();
}

// The FBX file (ASCII FBX 7.4) Assimp's exporter writes from the source.
// Assimp 5.2 writes the key times of a COLLADA take in the file's ticks
// (milliseconds) as seconds and a zero-length take: the DAE is written with
// its take in milliseconds (seconds / 1000), and the take's stop times are
// set to 2 s, past its last key.
inline bool exportFbx(const std::string& dae, const std::string& fbx)
{
    // The ASCII format is what allows the stop times to be replaced by a text search below.
    const RunResult r = runProgram("assimp", {"export", dae, fbx, "-ffbxa"}, "");
    if (r.status != 0)
        return false;
    std::string text = readText(fbx);
    // Each key ends right before the number, so skipping its length lands on the first digit.
    for (const char* key : {"\"LocalStop\", \"KTime\", \"Time\", \"\", ", "\"ReferenceStop\", \"KTime\", \"Time\", \"\", "}) {
        std::size_t at = 0;
        while ((at = text.find(key, at)) != std::string::npos) {
            at += std::string(key).size();
            // Covers the old number whatever its length, including a minus sign.
            std::size_t end = at;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-'))
                ++end;
            // The search goes on from the new number, which cannot match a key, so the loop moves
            // forward on every round.
            text.replace(at, end - at, "92372316000");
        }
    }
    // Overwrites the exporter's file in place. The result is true even when neither key was found
    // in the text.
    writeText(fbx, text);
    return true;
}

}  // namespace meshpresstest

#endif
