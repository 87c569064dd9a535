// Per-frame barcode decoding on the same synthetic 640 x 480 frames: QR
// codes of versions 1 to 10, EAN-13, ITF-14 and Code 128 at two scales and
// three rotations, plus code-free frames apart. Our sensor's frame step
// (crop box off, rotated retry without try-harder; the frames also stored
// bottom-up, which the sensor reads in place) is paired in one
// run with direct zxing-cpp ReadBarcode calls (same formats, binarizer and
// try-harder) and ZBar (same symbologies) when it is installed. Counters:
// decode rate (exact text) and ms per frame.
// ZBar's C++ wrapper comes first: zxing's error macros would clash with it.
#ifdef TRELVO_BENCH_WITH_ZBAR
#include <zbar.h>
#endif

// Has to precede the ZXing headers: it makes Result::text() return a UTF-8 std::string, which
// BM_ZXingDirect compares with the expected content.
#define ZX_USE_UTF8 1
#include "Common/Xml/Xml.h"
#include "Tracking/Codes/BarCodeSensorSource.h"
#include "tests/support/BarcodeSymbols.h"
#include "tests/support/MarkerFrameRenderer.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace trelvo;
namespace ts = trelvo::testsupport;

namespace {

// A frame with its truth in two forms: expected has the format in front, as our sensor reports it,
// and content is the bare text that ZXing and ZBar return.
struct CodeFrame {
    graphics::Image image;  // top-down
    std::string expected;   // "" for a code-free frame
    std::string content;
};

// Renders one symbol facing the camera at the given distance and roll. The marker's edge is the
// module size times the module count, so a grid of 21 modules at 2 mm is 42 mm wide, and more
// modules make a larger symbol, not finer ones.
graphics::Image renderScene(const ts::CellGrid& grid, int quiet, float moduleMM, float distance, float roll)
{
    ts::MarkerScene scene(640, 480, 600.0f);
    scene.addCellGridMarker(grid.cells, grid.size, moduleMM * static_cast<float>(grid.size),
                            ts::facingPose(distance, 0.0f, 0.0f, roll, 8.0f, 0.0f), static_cast<float>(quiet));
    ts::RenderOptions options;
    options.dark = 25;
    options.bright = 230;
    options.background = 170;
    options.noiseSigma = 3.0f;
    options.blurSigma = 0.6f;
    return scene.render(options);
}

const std::vector<CodeFrame>& codeFrames()
{
    // Ten QR texts and three linear codes, each at two distances and three rolls: 60 + 18 = 78
    // frames. They are rendered once and shared by the readers, so all of them see the same
    // pixels.
    static std::vector<CodeFrame> frames = [] {
        std::vector<CodeFrame> out;
        const float rolls[] = {0.0f, 30.0f, 90.0f};
        const float distances[] = {450.0f, 650.0f};
        const int qrLengths[] = {10, 20, 35, 55, 75, 95, 115, 140, 170, 200};
        for (int length : qrLengths) {
            // A fixed text of lowercase letters. The step of 7 shares no factor with 26, so all
            // letters come up before the text repeats; length 10 starts with k, r, y, f.
            std::string content;
            for (int i = 0; i < length; ++i)
                content.push_back(static_cast<char>('a' + (i * 7 + length) % 26));
            const ts::CellGrid grid = ts::encodeQr(content, 2);
            for (float d : distances)
                for (float r : rolls)
                    out.push_back({renderScene(grid, 4, 2.0f, d, r), "QR_CODE::" + content, content});
        }
        // Twelve digits without the check digit. It is appended to the expected text below,
        // because readers report all 13: here the weighted sum is 20 + 3 * 23 = 89, so the digit
        // is 1.
        const std::string ean = "400638133393";
        // ITF encodes digits in pairs and needs an even count, so the check digit is part of the
        // text handed to the encoder. The sum is 3 * 29 + 22 = 109, which gives 1.
        const std::string itf = "1234567890123" + std::string(1, ts::gs1CheckDigit("1234567890123"));
        const std::string code128 = "Trelvo-128";
        struct Linear {
            ts::Modules modules;
            std::string expected;
        } linear[] = {
            {ts::encodeEan13(ean), "EAN_13::" + ean + ts::gs1CheckDigit(ean)},
            {ts::encodeItf(itf), "ITF::" + itf},
            {ts::encodeCode128(code128), "CODE_128::" + code128},
        };
        for (const Linear& l : linear) {
            // The linear codes get a quiet zone of 10 modules and the QR codes one of 4, the
            // margins their standards ask for.
            const ts::CellGrid grid = ts::gridOfModules(l.modules);
            for (float d : distances)
                for (float r : rolls)
                    out.push_back({renderScene(grid, 10, 2.0f, d, r), l.expected,
                                   l.expected.substr(l.expected.find("::") + 2)});
        }
        return out;
    }();
    return frames;
}

// One scene with two plain rectangles, rendered six times with noise rising from 5 to 10 and its
// own seed each time. Both texts are empty, as there is nothing to read.
const std::vector<CodeFrame>& emptyFrames()
{
    static std::vector<CodeFrame> frames = [] {
        std::vector<CodeFrame> out;
        ts::MarkerScene scene(640, 480, 600.0f);
        scene.addOccluder(100, 80, 300, 200, 60);
        scene.addOccluder(250, 150, 200, 250, 210);
        for (unsigned seed = 1; seed <= 6; ++seed) {
            ts::RenderOptions options;
            options.noiseSigma = 4.0f + static_cast<float>(seed);
            options.seed = seed;
            options.lightGradient = 0.3f;
            out.push_back({scene.render(options), "", ""});
        }
        return out;
    }();
    return frames;
}

// The same four formats are set for ZXing and ZBar below. Change all three together, or the
// readers no longer do the same work.
const char* const FORMATS = "<UsedFormats><Format>QR_CODE</Format><Format>EAN_13</Format><Format>ITF</Format>"
                            "<Format>CODE_128</Format></UsedFormats>";

// Configures a sensor from XML built in memory. TryHarder is switched on by the mere presence of
// its element.
std::unique_ptr<tracking::BarCodeSensorSource> ourSensor(bool tryHarder)
{
    const std::string text = std::string("<TrackingData><Sensors><Sensor><Parameters>") + FORMATS +
                             (tryHarder ? "<TryHarder/>" : "") + "</Parameters></Sensor></Sensors></TrackingData>";
    std::unique_ptr<xml::IXml> doc(xml::createXml(true));
    doc->loadFromMemory(text.data(), static_cast<int>(text.size()), true);
    std::unique_ptr<tracking::BarCodeSensorSource> s(new tracking::BarCodeSensorSource());
    s->readConfiguration(*doc, "/TrackingData/Sensors/Sensor[1]", Path());
    return s;
}

// hits and total cover all iterations. In the code-free cases a hit is a frame where nothing was
// found, so a decode_rate of 1 means no false reads there.
void report(benchmark::State& state, size_t, long long hits, long long total)
{
    state.counters["decode_rate"] = total ? static_cast<double>(hits) / static_cast<double>(total) : 0.0;
    // Seconds per frame, printed with the unit's prefix (ms, us).
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(total),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The code frames stored bottom-up, as the tracking grey images are: the
// sensor reads them in place.
const std::vector<CodeFrame>& bottomUpFrames()
{
    static std::vector<CodeFrame> frames = [] {
        std::vector<CodeFrame> out;
        for (const CodeFrame& f : codeFrames()) {
            const int w = f.image.getWidth(), h = f.image.getHeight();
            CodeFrame flipped{graphics::Image(w, h, common::ECF_GRAY8), f.expected, f.content};
            // Row y goes to row h - 1 - y, so row 0 of 480 lands in row 479. Copying w bytes per
            // row and stepping by each image's own stride keeps this right if the two strides
            // differ.
            for (int y = 0; y < h; ++y)
                std::memcpy(flipped.image.getData() + static_cast<std::ptrdiff_t>(h - 1 - y) * flipped.image.getStride(),
                            f.image.getData() + static_cast<std::ptrdiff_t>(y) * f.image.getStride(),
                            static_cast<size_t>(w));
            // Has to match the row order just written, or the sensor would take the frame for a
            // mirrored one.
            flipped.image.setOriginIsUpperLeft(false);
            out.push_back(std::move(flipped));
        }
        return out;
    }();
    return frames;
}

// Times processImage over a whole set of frames with one sensor. bottomUp has no effect when empty
// is set.
void BM_Ours(benchmark::State& state, bool tryHarder, bool empty, bool bottomUp = false)
{
    const std::vector<CodeFrame>& frames = empty ? emptyFrames() : bottomUp ? bottomUpFrames() : codeFrames();
    std::unique_ptr<tracking::BarCodeSensorSource> sensor = ourSensor(tryHarder);
    long long hits = 0, total = 0;
    for (auto _ : state) {
        for (const CodeFrame& f : frames) {
            sensor->processImage(f.image, nullptr);
            // The text has to match in full, format included.
            const bool ok = empty ? !sensor->isFound() : sensor->getResultText() == f.expected;
            hits += ok ? 1 : 0;
            ++total;
        }
    }
    report(state, frames.size(), hits, total);
}

void BM_ZXingDirect(benchmark::State& state, bool tryHarder, bool empty, bool tryRotate = false)
{
    const std::vector<CodeFrame>& frames = empty ? emptyFrames() : codeFrames();
    // Set once outside the loop, as our sensor's configuration is, so only the decoding is timed.
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::ITF |
                     ZXing::BarcodeFormat::Code128);
    // Rotation comes with try-harder or alone through tryRotate, which gives the case to hold
    // against our sensor's rotated retry without try-harder. Downscaling stays off, so only the
    // full-size frame is read.
    hints.setTryHarder(tryHarder).setTryRotate(tryHarder || tryRotate).setTryDownscale(false);
    hints.setBinarizer(ZXing::Binarizer::LocalAverage);
    long long hits = 0, total = 0;
    for (auto _ : state) {
        for (const CodeFrame& f : frames) {
            // Only a view: the pixels stay in the static frame list. The stride is passed on so
            // that padded rows are read correctly.
            const ZXing::ImageView view(f.image.getData(), f.image.getWidth(), f.image.getHeight(),
                                        ZXing::ImageFormat::Lum, f.image.getStride());
            const ZXing::Result r = ZXing::ReadBarcode(view, hints);
            const bool ok = empty ? !r.isValid() : (r.isValid() && r.text() == f.content);
            hits += ok ? 1 : 0;
            ++total;
        }
    }
    report(state, frames.size(), hits, total);
}

#ifdef TRELVO_BENCH_WITH_ZBAR
using namespace zbar;

void BM_ZBar(benchmark::State& state, bool empty)
{
    const std::vector<CodeFrame>& frames = empty ? emptyFrames() : codeFrames();
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // Order matters: ZBAR_NONE addresses every symbology, so this switches all off before the loop
    // enables the four that are compared.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    for (zbar_symbol_type_t t : {ZBAR_QRCODE, ZBAR_EAN13, ZBAR_I25, ZBAR_CODE128})
        zbar_image_scanner_set_config(scanner, t, ZBAR_CFG_ENABLE, 1);
    long long hits = 0, total = 0;
    for (auto _ : state) {
        for (const CodeFrame& f : frames) {
            zbar_image_t* image = zbar_image_create();
            zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
            zbar_image_set_size(image, static_cast<unsigned>(f.image.getWidth()),
                                static_cast<unsigned>(f.image.getHeight()));
            // With a null cleanup handler ZBar doesn't free the pixels, which belong to the frame
            // list.
            zbar_image_set_data(image, f.image.getData(),
                                static_cast<unsigned long>(f.image.getStride()) *
                                    static_cast<unsigned long>(f.image.getHeight()),
                                nullptr);
            const int n = zbar_scan_image(scanner, image);
            bool ok = empty ? n <= 0 : false;
            // One symbol with the right text is enough; further symbols in the same frame don't
            // count against it.
            for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s && !empty; s = zbar_symbol_next(s))
                ok = ok || f.content == zbar_symbol_get_data(s);
            hits += ok ? 1 : 0;
            ++total;
            // Frees the symbols along with the image, so it comes after they have been compared.
            zbar_image_destroy(image);
        }
    }
    zbar_image_scanner_destroy(scanner);
    report(state, frames.size(), hits, total);
}
BENCHMARK_CAPTURE(BM_ZBar, codes, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZBar, code_free, true)->Unit(benchmark::kMillisecond);
#endif

// The values after the case name are tryHarder, empty and, where given, bottomUp.
BENCHMARK_CAPTURE(BM_Ours, codes, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, codes_try_harder, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, codes_bottom_up, false, false, true)->Unit(benchmark::kMillisecond);
// Here the third value is tryRotate, not bottomUp; ZXing is given the top-down frames only.
BENCHMARK_CAPTURE(BM_ZXingDirect, codes, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZXingDirect, codes_try_harder, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZXingDirect, codes_try_rotate, false, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, code_free, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, code_free_try_harder, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZXingDirect, code_free, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZXingDirect, code_free_try_harder, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZXingDirect, code_free_try_rotate, false, true, true)->Unit(benchmark::kMillisecond);

}  // namespace
