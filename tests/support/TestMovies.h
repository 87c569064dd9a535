#ifndef TRELVO_TESTS_SUPPORT_TESTMOVIES_H
#define TRELVO_TESTS_SUPPORT_TESTMOVIES_H

// Test movies made by the ffmpeg program: H.264 with AAC, solid-colour
// segments, and the check of their colours in turn.

#include "Common/Files/FileSystem.h"

#include <trelvo/Path.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace trelvo {
namespace testsupport {

// Runs ffmpeg with args; true on exit code 0.
inline bool runFfmpeg(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct MovieRecipe {
    int width = 64;
    int height = 48;
    int fps = 25;
    double segment = 0.4;  // seconds per colour
    std::vector<std::string> colours = {"red", "lime", "blue"};
    bool audio = true;
    std::string sar = "1";  // "0": none stored
    std::string extra;      // more video filters
    std::string format;     // container; empty: from the file name
    int sampleRate = 44100;
};

inline bool makeMovie(const std::string& file, const MovieRecipe& recipe)
{
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", recipe.width, recipe.height);
    std::string graph;
    std::string labels;
    for (size_t i = 0; i < recipe.colours.size(); ++i) {
        char part[160];
        std::snprintf(part, sizeof part, "color=c=%s:s=%s:r=%d:d=%g[s%zu];", recipe.colours[i].c_str(), size, recipe.fps,
                      recipe.segment, i);
        graph += part;
        labels += "[s" + std::to_string(i) + "]";
    }
    graph += labels + "concat=n=" + std::to_string(recipe.colours.size()) + ":v=1:a=0,setsar=" + recipe.sar;
    if (!recipe.extra.empty())
        graph += "," + recipe.extra;
    graph += "[out0]";
    std::vector<std::string> args = {"-f", "lavfi", "-i", graph};
    const double duration = recipe.segment * recipe.colours.size();
    if (recipe.audio) {
        char sine[96];
        std::snprintf(sine, sizeof sine, "sine=frequency=440:sample_rate=%d:duration=%g", recipe.sampleRate, duration);
        args.insert(args.end(), {"-f", "lavfi", "-i", sine, "-c:a", "aac", "-ac", "2"});
    }
    args.insert(args.end(), {"-r", std::to_string(recipe.fps), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                             "yuv420p"});
    if (!recipe.format.empty())
        args.insert(args.end(), {"-f", recipe.format});
    args.push_back(file);
    return runFfmpeg(args);
}

struct Rgb {
    int r, g, b;
};

inline bool near(const Rgb& a, const Rgb& b, int tolerance = 40)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Plays the default recipe's movie (red, lime, blue, 0.4 s each) from its
// start to the middle of the first segment and the ends of the other two
// with play(seconds), checking the colour centre() shows at each.
template <class Play, class Centre>
void expectColourSegmentsInTurn(Play play, Centre centre)
{
    const struct {
        double until;
        Rgb colour;
    } checkpoints[] = {{0.2, {255, 0, 0}}, {0.6, {0, 255, 0}}, {1.0, {0, 0, 255}}};
    double now = 0.0;
    for (const auto& c : checkpoints) {
        play(c.until - now);
        now = c.until;
        const Rgb seen = centre();
        EXPECT_TRUE(near(seen, c.colour)) << "at " << now << " s: " << seen.r << "," << seen.g << "," << seen.b;
    }
}

// Movies made on demand into a temporary folder, each once; the folder goes
// with the object.
class MovieFolder {
public:
    MovieFolder()
    {
        char name[] = "/tmp/trelvo-movies-XXXXXX";
        if (mkdtemp(name))
            folder = name;
    }
    ~MovieFolder()
    {
        if (!folder.empty())
            common::removeDirectory(Path::fromUTF8(folder.c_str()));
    }
    MovieFolder(const MovieFolder&) = delete;
    MovieFolder& operator=(const MovieFolder&) = delete;

    // The file of a named movie; empty when ffmpeg could not make it.
    std::string file(const std::string& name, const MovieRecipe& recipe, const char* extension = "mp4")
    {
        auto it = files.find(name);
        if (it != files.end())
            return it->second;
        const std::string path = folder + "/" + name + "." + extension;
        const std::string made = !folder.empty() && makeMovie(path, recipe) ? path : std::string();
        files[name] = made;
        return made;
    }
    std::string folderPath() const { return folder; }

private:
    std::string folder;
    std::map<std::string, std::string> files;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
