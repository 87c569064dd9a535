/*
 * Turns one grey bitmap into a barcode text by way of zxing-cpp. A single constant table ties
 * together the format names, the numbers behind the option bits and zxing's own formats; both the
 * options going in and the name of the result coming out are looked up there. decodeBarcode checks
 * the bitmap, wraps its pixels in a view, crops and then turns that view, and reads it with
 * options built afresh for the call. Failures come back as a text plus a code, with exceptions
 * caught at this boundary.
 */
#include "Tracking/Codes/BarcodeDecoder.h"

// Must stand before the zxing headers: it makes Result::text() return a UTF-8 std::string, which
// decodeBarcode appends to the format name.
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>

#include <exception>

namespace trelvo {
namespace tracking {

namespace {

struct FormatRow {
    const char* name;
    ZXing::BarcodeFormat format;  // None for the EAN add-on row
};

// Index + 1 = format number.
const FormatRow FORMAT_TABLE[BARCODE_FORMAT_COUNT] = {
    {"AZTEC", ZXing::BarcodeFormat::Aztec},
    {"CODABAR", ZXing::BarcodeFormat::Codabar},
    {"CODE_39", ZXing::BarcodeFormat::Code39},
    {"CODE_93", ZXing::BarcodeFormat::Code93},
    {"CODE_128", ZXing::BarcodeFormat::Code128},
    {"DATA_MATRIX", ZXing::BarcodeFormat::DataMatrix},
    {"EAN_8", ZXing::BarcodeFormat::EAN8},
    {"EAN_13", ZXing::BarcodeFormat::EAN13},
    {"ITF", ZXing::BarcodeFormat::ITF},
    {"MAXICODE", ZXing::BarcodeFormat::MaxiCode},
    {"PDF_417", ZXing::BarcodeFormat::PDF417},
    {"QR_CODE", ZXing::BarcodeFormat::QRCode},
    {"RSS_14", ZXing::BarcodeFormat::DataBar},
    {"RSS_EXPANDED", ZXing::BarcodeFormat::DataBarExpanded},
    {"UPC_A", ZXing::BarcodeFormat::UPCA},
    {"UPC_E", ZXing::BarcodeFormat::UPCE},
    {"UPC_EAN_EXTENSION", ZXing::BarcodeFormat::None},
};

// Has to equal the index of the UPC_EAN_EXTENSION row plus one.
const int EAN_EXTENSION_NUMBER = 17;

// Null for None and for a zxing format without a row here; decodeBarcode then reports a failure
// even if the symbol itself was read.
const char* nameOfResult(ZXing::BarcodeFormat format)
{
    for (const FormatRow& row : FORMAT_TABLE) {
        if (row.format == format && format != ZXing::BarcodeFormat::None)
            return row.name;
    }
    return nullptr;
}

ZXing::DecodeHints zxingHints(const BarcodeHints& hints)
{
    const uint32_t all = (1u << BARCODE_FORMAT_COUNT) - 1u;
    // Bits beyond the table are masked off first, so a mask holding nothing else counts as zero
    // and selects every row, the add-on included.
    const uint32_t bits = hints.formats & all ? hints.formats & all : all;
    ZXing::BarcodeFormats formats;
    for (int n = 1; n <= BARCODE_FORMAT_COUNT; ++n) {
        if ((bits & barcodeFormatBit(n)) && FORMAT_TABLE[n - 1].format != ZXing::BarcodeFormat::None)
            formats |= FORMAT_TABLE[n - 1].format;
    }
    ZXing::DecodeHints z;
    const bool addOn = (bits & barcodeFormatBit(EAN_EXTENSION_NUMBER)) != 0;
    ZXing::EanAddOnSymbol addOnMode = addOn ? ZXing::EanAddOnSymbol::Read : ZXing::EanAddOnSymbol::Ignore;
    // Only the add-on bit: EAN and UPC symbols that carry an add-on.
    if (formats.empty()) {
        formats = ZXing::BarcodeFormat::EAN8 | ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::UPCA |
                  ZXing::BarcodeFormat::UPCE;
        // Require rejects symbols without an add-on. Formats 0x10000 ends up here, while 0x10080
        // keeps EAN_13 alone and reads an add-on where there is one.
        addOnMode = ZXing::EanAddOnSymbol::Require;
    }
    z.setFormats(formats);
    z.setTryHarder(hints.tryHarder);
    z.setTryRotate(hints.tryHarder);
    z.setTryDownscale(false);
    switch (hints.binarizer) {
    case BarcodeBinarizer::RowHistogram:
        z.setBinarizer(ZXing::Binarizer::GlobalHistogram);
        break;
    case BarcodeBinarizer::Fixed:
        z.setBinarizer(ZXing::Binarizer::FixedThreshold);
        break;
    default:
        z.setBinarizer(ZXing::Binarizer::LocalAverage);
    }
    z.setEanAddOnSymbol(addOnMode);
    return z;
}

int argumentFailure(const char* message, std::string& text)
{
    text = std::string("zxing::IllegalArgumentException: ") + message;
    return BARCODE_ARGUMENT_FAILURE;
}

}  // namespace

int barcodeFormatFromName(const std::string& name)
{
    for (int i = 0; i < BARCODE_FORMAT_COUNT; ++i) {
        if (name == FORMAT_TABLE[i].name)
            return i + 1;
    }
    return 0;
}

std::string barcodeFormatName(int number)
{
    if (number < 1 || number > BARCODE_FORMAT_COUNT)
        return std::string();
    return FORMAT_TABLE[number - 1].name;
}

// The copy shares the pixels and keeps the crop box in unturned coordinates; only the flag
// changes, and the turning happens in decodeBarcode's view.
BarcodeBitmap BarcodeBitmap::rotateCounterClockwise() const
{
    BarcodeBitmap turned = *this;
    turned.rotated = !rotated;
    return turned;
}

uint32_t linearBarcodeFormats()
{
    uint32_t bits = 0;
    // Going by name keeps the bits right if rows are reordered. A name missing from the table
    // would add nothing, since number 0 has no bit.
    for (const char* name : {"CODABAR", "CODE_39", "CODE_93", "CODE_128", "EAN_8", "EAN_13", "ITF", "RSS_14",
                             "RSS_EXPANDED", "UPC_A", "UPC_E"})
        bits |= barcodeFormatBit(barcodeFormatFromName(name));
    return bits;
}

bool isLinearBarcodeText(const std::string& text)
{
    const size_t end = text.find("::");
    if (end == std::string::npos)
        return false;
    // Failure texts contain "::" too, but "zxing" and "std" are not format names, so they give
    // number 0, no bit and false. "EAN_13::..." gives number 8 and bit 0x80, a linear one.
    return (barcodeFormatBit(barcodeFormatFromName(text.substr(0, end))) & linearBarcodeFormats()) != 0;
}

int decodeBarcode(const BarcodeBitmap& bitmap, const BarcodeHints& hints, std::string& text, BarcodeOutline* outline)
{
    try {
        if (!bitmap.pixels || bitmap.width <= 0 || bitmap.height <= 0 ||
            (bitmap.stride < bitmap.width && -bitmap.stride < bitmap.width))
            return argumentFailure("The image is empty", text);
        // Comparing with the remaining width, not adding left and cropWidth, cannot overflow. With
        // width 640 and left 600, a cropWidth of 41 fails.
        if (bitmap.left < 0 || bitmap.top < 0 || bitmap.cropWidth <= 0 || bitmap.cropHeight <= 0 ||
            bitmap.cropWidth > bitmap.width - bitmap.left || bitmap.cropHeight > bitmap.height - bitmap.top)
            return argumentFailure("Crop rectangle does not fit within image data.", text);

        ZXing::ImageView view(bitmap.pixels, bitmap.width, bitmap.height, ZXing::ImageFormat::Lum, bitmap.stride);
        view = view.cropped(bitmap.left, bitmap.top, bitmap.cropWidth, bitmap.cropHeight);
        if (bitmap.rotated)
            view = view.rotated(270);

        const ZXing::Result result = ZXing::ReadBarcode(view, zxingHints(hints));
        const char* name = nameOfResult(result.format());
        if (!result.isValid() || !name) {
            text = "zxing::ReaderException: ";
            text += result.error() ? ZXing::ToString(result.error()) : std::string("No barcode found");
            return BARCODE_READER_FAILURE;
        }
        if (outline) {
            for (int i = 0; i < 4; ++i) {
                const ZXing::PointI& p = result.position()[i];
                // The turned view shows crop pixel (W - 1 - y', x') at (x', y').
                outline->x[i] = static_cast<float>(bitmap.rotated ? bitmap.cropWidth - 1 - p.y : p.x);
                // With cropWidth 100, the turned point (10, 20) becomes x = 100 - 1 - 20 = 79 and
                // y = 10.
                outline->y[i] = static_cast<float>(bitmap.rotated ? p.x : p.y);
            }
        }
        if (hints.resultPointCallback) {
            for (const ZXing::PointI& p : result.position())
                hints.resultPointCallback->foundPossibleResultPoint(static_cast<float>(p.x), static_cast<float>(p.y));
        }
        text = std::string(name) + "::" + result.text();
        return BARCODE_DECODED;
    } catch (const std::exception& e) {
        text = std::string("std::exception: ") + e.what();
        return BARCODE_OTHER_FAILURE;
    } catch (...) {
        text = "std::exception: unknown error";
        return BARCODE_OTHER_FAILURE;
    }
}

}  // namespace tracking
}  // namespace trelvo
