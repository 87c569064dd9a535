// Code detection under degradation: the same camera-like frames (zint
// symbols put into cluttered scenes by OpenCV warps, blur and noise; see
// tests/support/CodeSceneFrames.h) decoded by our sensor as the CODE
// configuration sets it up, by the same sensor with only the first-stage
// steps (the plain decode and its 90 degree retry), and by ZBar, a reader a
// user would pick instead (all symbologies, its default scan density).
// Each case decodes every frame (the Ean13 cases: the EAN-13 frames alone)
// once per iteration; counters give the decode rate, the wrong texts and the
// processor time per frame, and the last case prints the decode counts per code and
// degradation level side by side. The Ean13Photos cases put EAN-13 labels
// onto real photos (opencv-doc) at any angle from 0 to 360 degrees, module
// sizes 1.4 to 3 px, tilt, blur and noise drawn per frame, and read photos
// without a code apart.
// ZBar's C++ wrapper comes first: zxing's error macros would clash with it.
#include <zbar.h>

#include "Common/Xml/Xml.h"
#include "Tracking/Codes/BarCodeSensorSource.h"
#include "Tracking/Configuration/TrackingConfigurationPresets.h"
#include "tests/support/CodeSceneFrames.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <ctime>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace trelvo;
namespace ts = trelvo::testsupport;

namespace {

const int FRAMES_PER_LEVEL = 8;
// Fixes the order of the samples and of the blocks in the printed table.
const ts::SceneCode KINDS[] = {ts::SceneCode::Ean13,   ts::SceneCode::Ean8,  ts::SceneCode::UpcA,
                               ts::SceneCode::Code128, ts::SceneCode::Itf14, ts::SceneCode::Qr};

// One rendered frame with the nominal case it belongs to. The level is an index into levels(),
// which BM_Table uses to sort outcomes back into rows.
struct Sample {
    ts::SceneCode kind;
    size_t level;
    ts::CodeSceneFrame frame;
};

// Built on first use and then kept, so the indices stored in the samples stay valid for the whole
// run.
const std::vector<ts::CodeLevel>& levels()
{
    static const std::vector<ts::CodeLevel> l = ts::codeSweepLevels();
    return l;
}

// All sweep frames, ordered by kind, then level, then repeat. The outcome lists kept for the table
// are matched to this list by index alone, so its order must not change during a run.
const std::vector<Sample>& samples()
{
    static const std::vector<Sample> all = [] {
        std::vector<Sample> out;
        unsigned seed = 1;
        for (ts::SceneCode kind : KINDS)
            for (size_t l = 0; l < levels().size(); ++l)
                for (int i = 0; i < FRAMES_PER_LEVEL; ++i, ++seed) {
                    // The frame is drawn with values jittered around the level, while the sample
                    // keeps the index of the nominal level.
                    Sample s{kind, l, {}};
                    // A frame that can't be made is left out, so a level may hold fewer than 8
                    // samples. The seed still advances in the loop header, so a dropped frame does
                    // not change the seeds of those after it.
                    if (ts::makeCodeSceneFrame(kind, ts::jitteredLevel(levels()[l], seed), seed, s.frame))
                        out.push_back(std::move(s));
                }
        return out;
    }();
    return all;
}

// Scenes without any code, where every text a reader reports is a false read.
const std::vector<graphics::Image>& codeFree()
{
    static const std::vector<graphics::Image> frames = [] {
        std::vector<graphics::Image> out;
        for (unsigned seed = 1; seed <= 48; ++seed)
            out.push_back(ts::makeCodeFreeScene(seed));
        return out;
    }();
    return frames;
}

// 640 x 480 grey photos of opencv-doc (none when it is not installed).
const std::vector<graphics::Image>& backgroundPhotos()
{
    static const std::vector<graphics::Image> photos = [] {
        std::vector<graphics::Image> out;
        // The second directory is tried only if the first gave no photo at all, so the two are
        // never mixed.
        for (const char* dir : {"/usr/share/doc/opencv-doc/examples/data", "/usr/share/opencv4/samples/data"}) {
            for (const char* name : {"home.jpg", "building.jpg", "fruits.jpg", "baboon.jpg", "leuvenA.jpg",
                                     "messi5.jpg", "box_in_scene.png", "graf1.png"}) {
                const cv::Mat photo = cv::imread(std::string(dir) + "/" + name, cv::IMREAD_GRAYSCALE);
                // imread returns an empty matrix for a missing or unreadable file; the other
                // photos are still used.
                if (photo.empty())
                    continue;
                cv::Mat frame;
                // Stretches to 640 x 480 without keeping the aspect ratio. INTER_AREA averages
                // source pixels when shrinking, which avoids aliasing that could look like bars.
                cv::resize(photo, frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
                graphics::Image image(frame.data, 640, 480, static_cast<int>(frame.step), common::ECF_GRAY8, 0);
                // OpenCV stores the top row first, so the image has to be marked the same way.
                image.setOriginIsUpperLeft(true);
                out.push_back(image);
            }
            if (!out.empty())
                break;
        }
        return out;
    }();
    return photos;
}

// With all eight photos found, each one carries 20 of these frames.
const int PHOTO_CODE_FRAMES = 160;
const int PHOTO_ITER = 5;
const int PHOTO_FREE_FRAMES = 40;

// EAN-13 labels on the photos, drawn per frame; empty without photos.
const std::vector<ts::CodeSceneFrame>& ean13PhotoFrames()
{
    // The fixed seed gives the same labels on every run, provided the same photos are found.
    static const std::vector<ts::CodeSceneFrame> frames = [] {
        std::vector<ts::CodeSceneFrame> out;
        const std::vector<graphics::Image>& photos = backgroundPhotos();
        cv::RNG rng(2024);
        // The test for photos also keeps the modulo below from dividing by zero.
        for (int i = 0; i < PHOTO_CODE_FRAMES && !photos.empty(); ++i) {
            ts::CodeDegradation d;
            // All five values are drawn before the frame is attempted, so a frame that fails
            // leaves the random sequence of the later ones untouched. Reordering these draws would
            // change every frame.
            d.angleDeg = static_cast<float>(rng.uniform(0.0, 360.0));
            d.modulePx = static_cast<float>(rng.uniform(1.4, 3.0));
            d.tiltDeg = static_cast<float>(rng.uniform(0.0, 35.0));
            d.blurSigma = static_cast<float>(rng.uniform(0.0, 1.5));
            d.noiseSigma = static_cast<float>(rng.uniform(1.0, 8.0));
            ts::CodeSceneFrame f;
            if (ts::makeCodePhotoFrame(ts::SceneCode::Ean13, d, photos[static_cast<size_t>(i) % photos.size()],
                                       7000u + static_cast<unsigned>(i), f))
                out.push_back(std::move(f));
        }
        return out;
    }();
    return frames;
}

const std::vector<graphics::Image>& codeFreePhotoFrames()
{
    static const std::vector<graphics::Image> frames = [] {
        std::vector<graphics::Image> out;
        const std::vector<graphics::Image>& photos = backgroundPhotos();
        // The photo, the second and the third argument cycle with periods 8 (if all photos are
        // found), 5 and 4. Their least common multiple is 40, so no combination repeats within the
        // 40 frames. For i = 7 they are photo 7, 0.6 and 8.
        for (int i = 0; i < PHOTO_FREE_FRAMES && !photos.empty(); ++i)
            out.push_back(ts::finishedPhoto(photos[static_cast<size_t>(i) % photos.size()], 0.3f * static_cast<float>(i % 5),
                                            2.0f + static_cast<float>(i % 4) * 2.0f, static_cast<unsigned>(i)));
        return out;
    }();
    return frames;
}

// MISSED has to stay 0: the result vectors are value-initialized and so start out as all missed.
enum Outcome { MISSED = 0, READ = 1, WRONG = 2 };

// Processor time of this thread: other programs on the machine do not count.
double threadSeconds()
{
    // Counts only the calling thread, so work a reader handed to other threads would not show up
    // here.
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Outcome per reader name and sample, filled by the cases.
std::map<std::string, std::vector<Outcome>>& outcomes()
{
    // Being a map, it sorts the names, and that is the order of the table's columns: ours, ours
    // first stage, zbar.
    static std::map<std::string, std::vector<Outcome>> m;
    return m;
}

// Builds a sensor from the CODE preset, parsed from memory. With firstStageOnly the oriented
// search is off, which leaves the plain decode and its rotated retry.
std::unique_ptr<tracking::BarCodeSensorSource> codeSensor(bool firstStageOnly)
{
    const std::string& text = tracking::PRESET_CODE;
    std::unique_ptr<xml::IXml> doc(xml::createXml(true));
    doc->loadFromMemory(text.data(), static_cast<int>(text.size()), true);
    std::unique_ptr<tracking::BarCodeSensorSource> s(new tracking::BarCodeSensorSource());
    s->readConfiguration(*doc, "/TrackingData/Sensors/Sensor[1]", Path());
    // Comes after readConfiguration, so that this choice is the last one made and the preset can't
    // replace it.
    s->setOrientedSearch(!firstStageOnly);
    return s;
}

// Runs one frame through our sensor and judges the result. f is null for a frame without a code,
// and then anything found is WRONG.
Outcome ours(tracking::BarCodeSensorSource& sensor, const graphics::Image& image, const ts::CodeSceneFrame* f)
{
    sensor.processImage(image, nullptr);
    if (!sensor.isFound())
        return MISSED;
    // The sensor's text carries the format in front, as in EAN_13::4006381333931, so the right
    // digits under another format count as wrong.
    if (f && sensor.getResultText() == f->format + "::" + f->content)
        return READ;
    std::fprintf(stderr, "ours wrong: %s (expected %s)\n", sensor.getResultText().c_str(),
                 f ? (f->format + "::" + f->content).c_str() : "nothing");
    return WRONG;
}

// Owns one ZBar scanner for the length of a case. Each case makes its own and passes it on by
// reference, so the destructor frees the scanner once.
struct ZBarReader {
    zbar::zbar_image_scanner_t* scanner;
    ZBarReader() : scanner(zbar::zbar_image_scanner_create())
    {
        // ZBAR_NONE addresses all symbologies at once, so this one call enables every one of them.
        zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    }
    ~ZBarReader() { zbar::zbar_image_scanner_destroy(scanner); }

    // Wraps the frame in a ZBar image, scans it and folds all symbols found into one outcome. As
    // with our sensor, a null f means that no code is expected.
    Outcome read(const graphics::Image& image, const ts::CodeSceneFrame* f)
    {
        zbar::zbar_image_t* z = zbar::zbar_image_create();
        // Y800 is 8-bit grey, one byte per pixel, the format ZBar scans without a conversion.
        zbar::zbar_image_set_format(z, zbar_fourcc('Y', '8', '0', '0'));
        zbar::zbar_image_set_size(z, static_cast<unsigned>(image.getWidth()), static_cast<unsigned>(image.getHeight()));
        // The null cleanup handler leaves the pixels with the graphics image; ZBar only reads them
        // until z is destroyed.
        zbar::zbar_image_set_data(z, image.getData(),
                                  static_cast<unsigned long>(image.getStride()) *
                                      static_cast<unsigned long>(image.getHeight()),
                                  nullptr);
        const int n = zbar::zbar_scan_image(scanner, z);
        Outcome o = MISSED;
        // A scan that fails gives a negative n, which skips the loop and leaves the frame as
        // MISSED.
        for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(z); n > 0 && s; s = zbar::zbar_symbol_next(s)) {
            const std::string data = zbar::zbar_symbol_get_data(s);
            // ZBar gives UPC-A as the EAN-13 with its leading 0.
            const bool match = f && (data == f->content || (f->format == "UPC_A" && data == "0" + f->content));
            // WRONG is final. One unexpected text spoils a frame that was already READ, and a
            // later match can't bring it back because it needs MISSED. The same right text found
            // twice leaves READ as it is.
            if (match && o == MISSED)
                o = READ;
            else if (!match) {
                o = WRONG;
                std::fprintf(stderr, "zbar wrong: %s %s (expected %s)\n", zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(s)),
                             data.c_str(), f ? f->content.c_str() : "nothing");
            }
        }
        // The symbols belong to the image, so this has to follow the loop over them.
        zbar::zbar_image_destroy(z);
        return o;
    }
};

// Takes the time of one pass over the frames, not of the whole run; the callers divide by the
// iterations first. A pass of 0.2 s over 40 frames gives 5 ms per frame. Without codes, read stays
// 0 and only wrong can rise.
void count(benchmark::State& state, const std::vector<Outcome>& result, double seconds)
{
    long long read = 0, wrong = 0;
    for (Outcome o : result) {
        read += o == READ;
        wrong += o == WRONG;
    }
    state.counters["read"] = static_cast<double>(read);
    state.counters["wrong"] = static_cast<double>(wrong);
    state.counters["frames"] = static_cast<double>(result.size());
    state.counters["ms_per_frame"] = result.empty() ? 0.0 : 1000.0 * seconds / static_cast<double>(result.size());
}

// The samples of one kind only (all kinds: name given), else every sample.
template <class Read>
void runCodes(benchmark::State& state, const std::string& name, Read read, const ts::SceneCode* only = nullptr)
{
    // Chosen before the timed loop, so that rendering the samples on first use is not measured.
    // The pointers stay valid because samples() is static and never changes.
    std::vector<const Sample*> chosen;
    for (const Sample& s : samples())
        if (!only || s.kind == *only)
            chosen.push_back(&s);
    // Overwritten by each iteration, so the counters describe the last pass while the time is the
    // mean of all.
    std::vector<Outcome> result(chosen.size());
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (size_t i = 0; i < chosen.size(); ++i)
            result[i] = read(chosen[i]->frame.image, &chosen[i]->frame);
        seconds += threadSeconds() - start;
    }
    // Only full runs are kept. A list for one kind would not line up with samples() by index, and
    // the table would put its outcomes in the wrong rows.
    if (!only)
        outcomes()[name] = result;
    count(state, result, seconds / static_cast<double>(state.iterations()));
}

// Same timing as runCodes, but passes a null frame to tell the reader that nothing is expected.
// The outcomes are not kept for the table.
template <class Read>
void runCodeFree(benchmark::State& state, Read read)
{
    const std::vector<graphics::Image>& frames = codeFree();
    std::vector<Outcome> result(frames.size());
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (size_t i = 0; i < frames.size(); ++i)
            result[i] = read(frames[i], nullptr);
        seconds += threadSeconds() - start;
    }
    count(state, result, seconds / static_cast<double>(state.iterations()));
}

// One sensor serves all frames of the case, and its configuration is read before the timing
// starts.
void BM_Ours(benchmark::State& state, bool firstStageOnly, bool empty)
{
    std::unique_ptr<tracking::BarCodeSensorSource> sensor = codeSensor(firstStageOnly);
    const auto read = [&](const graphics::Image& image, const ts::CodeSceneFrame* f) { return ours(*sensor, image, f); };
    if (empty)
        runCodeFree(state, read);
    else
        runCodes(state, firstStageOnly ? "ours first stage" : "ours", read);
}

// EAN-13 frames alone, under the CODE configuration and with ZBar.
void BM_OursEan13(benchmark::State& state)
{
    // False keeps the oriented search on, as in the full case of BM_Ours.
    std::unique_ptr<tracking::BarCodeSensorSource> sensor = codeSensor(false);
    const ts::SceneCode kind = ts::SceneCode::Ean13;
    runCodes(state, "", [&](const graphics::Image& image, const ts::CodeSceneFrame* f) { return ours(*sensor, image, f); },
             &kind);
}

void BM_ZBarEan13(benchmark::State& state)
{
    ZBarReader zbarReader;
    const ts::SceneCode kind = ts::SceneCode::Ean13;
    runCodes(state, "", [&](const graphics::Image& image, const ts::CodeSceneFrame* f) { return zbarReader.read(image, f); },
             &kind);
}

void BM_ZBar(benchmark::State& state, bool empty)
{
    ZBarReader zbarReader;
    const auto read = [&](const graphics::Image& image, const ts::CodeSceneFrame* f) { return zbarReader.read(image, f); };
    if (empty)
        runCodeFree(state, read);
    else
        runCodes(state, "zbar", read);
}

// The EAN-13 photo frames (or the photos without a code), read by one reader.
template <class Read>
void runPhotos(benchmark::State& state, bool empty, Read read)
{
    // Both lists are built here, ahead of the timed loop, whichever of them is used.
    const std::vector<ts::CodeSceneFrame>& codes = ean13PhotoFrames();
    const std::vector<graphics::Image>& free = codeFreePhotoFrames();
    // Without photos both lists are empty, so this one test covers the code-free cases too. It has
    // to return before the loop over the state.
    if (codes.empty()) {
        state.SkipWithError("opencv-doc's sample photos are not installed");
        return;
    }
    const size_t n = empty ? free.size() : codes.size();
    std::vector<Outcome> result(n);
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (size_t i = 0; i < n; ++i)
            result[i] = empty ? read(free[i], nullptr) : read(codes[i].image, &codes[i]);
        seconds += threadSeconds() - start;
    }
    count(state, result, seconds / static_cast<double>(state.iterations()));
}

// The last argument may be left out when registering a case, which then runs the full search.
void BM_OursEan13Photos(benchmark::State& state, bool empty, bool firstStageOnly = false)
{
    std::unique_ptr<tracking::BarCodeSensorSource> sensor = codeSensor(firstStageOnly);
    runPhotos(state, empty, [&](const graphics::Image& image, const ts::CodeSceneFrame* f) { return ours(*sensor, image, f); });
}

void BM_ZBarEan13Photos(benchmark::State& state, bool empty)
{
    ZBarReader zbarReader;
    runPhotos(state, empty,
              [&](const graphics::Image& image, const ts::CodeSceneFrame* f) { return zbarReader.read(image, f); });
}

// Decode counts per code and level: read / frames, with wrong texts in brackets.
void BM_Table(benchmark::State& state)
{
    // The library expects every benchmark to run its loop, so it is run empty and the table
    // printed once after it.
    for (auto _ : state) {
    }
    const std::vector<Sample>& all = samples();
    const std::map<std::string, std::vector<Outcome>>& m = outcomes();
    std::printf("\n%-9s %-7s %6s", "code", "factor", "level");
    for (const auto& r : m)
        std::printf(" %18s", r.first.c_str());
    std::printf("\n");
    for (ts::SceneCode kind : KINDS) {
        // Starts afresh for each kind: the pair holds the read and the wrong counts summed over
        // its levels.
        std::map<std::string, std::pair<int, int>> totals;
        for (size_t l = 0; l < levels().size(); ++l) {
            std::printf("%-9s %-7s %6.2f", ts::sceneCodeName(kind), levels()[l].factor.c_str(), levels()[l].value);
            for (const auto& r : m) {
                int read = 0, wrong = 0, n = 0;
                // r.second[i] is the outcome of all[i]; the second bound guards against a list
                // shorter than the samples.
                for (size_t i = 0; i < all.size() && i < r.second.size(); ++i) {
                    if (all[i].kind != kind || all[i].level != l)
                        continue;
                    // Counted instead of taken from FRAMES_PER_LEVEL, since frames that could not
                    // be made are not among the samples. Seven read and one wrong out of eight
                    // prints as 7/8 [1].
                    ++n;
                    read += r.second[i] == READ;
                    wrong += r.second[i] == WRONG;
                }
                totals[r.first].first += read;
                totals[r.first].second += wrong;
                char cell[48];
                if (wrong)
                    std::snprintf(cell, sizeof cell, "%d/%d [%d]", read, n, wrong);
                else
                    std::snprintf(cell, sizeof cell, "%d/%d", read, n);
                std::printf(" %18s", cell);
            }
            std::printf("\n");
        }
        std::printf("%-9s %-14s", ts::sceneCodeName(kind), "total");
        for (const auto& r : m) {
            char cell[48];
            std::snprintf(cell, sizeof cell, "%d [%d]", totals[r.first].first, totals[r.first].second);
            std::printf(" %18s", cell);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Cases run in the order registered here. The three full code cases fill outcomes() and so have to
// come before BM_Table. Iteration counts are fixed because a single pass already covers hundreds
// of decodes.
BENCHMARK_CAPTURE(BM_ZBar, codes, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Ours, codes, false, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Ours, codes_first_stage, true, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZBarEan13)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OursEan13)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ZBar, code_free, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Ours, code_free, false, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Ours, code_free_first_stage, true, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ZBarEan13Photos, codes, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OursEan13Photos, codes, false)->Unit(benchmark::kMillisecond)->Iterations(PHOTO_ITER);
BENCHMARK_CAPTURE(BM_ZBarEan13Photos, code_free, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OursEan13Photos, code_free, true)->Unit(benchmark::kMillisecond)->Iterations(PHOTO_ITER);
BENCHMARK_CAPTURE(BM_OursEan13Photos, codes_first_stage, false, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_OursEan13Photos, code_free_first_stage, true, true)->Unit(benchmark::kMillisecond)->Iterations(3);
// Stays last, after every case whose outcomes it prints.
BENCHMARK(BM_Table)->Iterations(1);

}  // namespace
