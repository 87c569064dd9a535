/*
 * Starts tesseract with only its LSTM recogniser and hands back Init's return value unchanged.
 */
#include "Tracking/Codes/TesseractInit.h"

#include <tesseract/baseapi.h>

namespace trelvo {
namespace tracking {

int initTesseractLstm(tesseract::TessBaseAPI* engine, const char* tessdata, const char* language)
{
    return engine->Init(tessdata, language, tesseract::OEM_LSTM_ONLY);
}

}  // namespace tracking
}  // namespace trelvo
