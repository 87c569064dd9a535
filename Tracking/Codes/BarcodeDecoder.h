#ifndef TRELVO_TRACKING_CODES_BARCODEDECODER_H
#define TRELVO_TRACKING_CODES_BARCODEDECODER_H

// The adapter between the barcode sensors and zxing-cpp: the table of format
// names, the decoder options, a grey bitmap with its crop box, and one decode
// call that turns zxing's result into a text or a failure text and code.

#include <cstdint>
#include <string>

namespace trelvo {
namespace tracking {

// Format numbers 1 .. 17 of the format table ("AZTEC" 1 ... "UPC_EAN_EXTENSION" 17).
const int BARCODE_FORMAT_COUNT = 17;
// 0 for a name that is not in the table (exact, case-sensitive match).
int barcodeFormatFromName(const std::string& name);
// The table's name of a format number; empty outside 1 .. 17.
std::string barcodeFormatName(int number);
// Bit of a format number in BarcodeHints::formats.
inline uint32_t barcodeFormatBit(int number) { return number >= 1 && number <= 32 ? 1u << (number - 1) : 0u; }

// Told about the corners of every decoded symbol, in crop-box pixels (rows
// top-down).
class ResultPointCallback {
public:
    virtual ~ResultPointCallback() {}
    virtual void foundPossibleResultPoint(float x, float y) = 0;
};

// The decoder's thresholding: local blocks, one threshold per row (for
// images that are a few rows of one linear symbol), or dark below 128 (for
// images already levelled around 128).
enum class BarcodeBinarizer { LocalAverage, RowHistogram, Fixed };

struct BarcodeHints {
    uint32_t formats = 0;  // bits of format numbers; 0: every format of the table
    bool tryHarder = false;
    ResultPointCallback* resultPointCallback = nullptr;  // not owned
    BarcodeBinarizer binarizer = BarcodeBinarizer::LocalAverage;
};

// Bits of the linear (row-scanned) formats.
uint32_t linearBarcodeFormats();
// Whether a result text ("EAN_13::...") is of a linear format.
bool isLinearBarcodeText(const std::string& text);

// Where a decoded symbol lies, in crop-box pixels of the bitmap as given
// (before its rotation); for a linear symbol points 0 -> 1 run along the
// first scan line that read it.
struct BarcodeOutline {
    float x[4] = {0, 0, 0, 0};
    float y[4] = {0, 0, 0, 0};
};

// 8-bit grey pixels, rows top-down, and the part of them to decode. The
// pixels are not owned; pixels points at the top row, and a negative stride
// reads a bottom-up image in place.
struct BarcodeBitmap {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int left = 0;
    int top = 0;
    int cropWidth = 0;
    int cropHeight = 0;
    // Decode the crop box turned by 90 degrees counter-clockwise.
    bool rotated = false;

    BarcodeBitmap rotateCounterClockwise() const;
};

// Decode results.
const int BARCODE_DECODED = 0;
const int BARCODE_READER_FAILURE = -2;
const int BARCODE_ARGUMENT_FAILURE = -3;
const int BARCODE_OTHER_FAILURE = -5;

// On success text = format name + "::" + content and 0; otherwise the
// failure text ("zxing::ReaderException: ...", "zxing::IllegalArgumentException: ...",
// "std::exception: ...") and its code. Never throws.
// The outline, when asked for, is filled on success.
int decodeBarcode(const BarcodeBitmap& bitmap, const BarcodeHints& hints, std::string& text,
                  BarcodeOutline* outline = nullptr);

}  // namespace tracking
}  // namespace trelvo

#endif
