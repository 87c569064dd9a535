#ifndef TRELVO_TRACKING_CODES_TESSERACTINIT_H
#define TRELVO_TRACKING_CODES_TESSERACTINIT_H

// tesseract's Init, in a source of its own: its overloads take standard
// vectors, which this source always passes in tesseract's own layout (also
// in the library's debug-mode build).

namespace tesseract {
class TessBaseAPI;
}

namespace trelvo {
namespace tracking {

// TessBaseAPI::Init with the LSTM engine; 0 on success.
int initTesseractLstm(tesseract::TessBaseAPI* engine, const char* tessdata, const char* language);

}  // namespace tracking
}  // namespace trelvo

#endif
