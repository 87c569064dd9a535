# Barcode and text tests make their symbols and labels at test time: 1D
# symbols from their patterns, QR codes with zxing's writer, text with
# FreeType and DejaVu; the OCR tests link Debian's English tesseract data.
if(TARGET tests_Tracking)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TRELVO_TEST_ZXING REQUIRED IMPORTED_TARGET zxing)
  pkg_check_modules(TRELVO_TEST_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  target_sources(tests_Tracking PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support/BarcodeSymbols.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TextLabelRenderer.cpp)
  target_link_libraries(tests_Tracking PRIVATE PkgConfig::TRELVO_TEST_ZXING PkgConfig::TRELVO_TEST_FREETYPE)
  find_file(TRELVO_ENG_TRAINEDDATA eng.traineddata
            PATHS /usr/share/tesseract-ocr/5/tessdata /usr/share/tesseract-ocr/4.00/tessdata /usr/share/tessdata
            NO_DEFAULT_PATH)
  if(TRELVO_ENG_TRAINEDDATA)
    target_compile_definitions(tests_Tracking PRIVATE TRELVO_ENG_TRAINEDDATA="${TRELVO_ENG_TRAINEDDATA}")
  endif()
endif()
