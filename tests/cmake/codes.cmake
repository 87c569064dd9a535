# Barcode and text tests make their symbols and labels at test time: 1D
# symbols from their patterns, QR codes with zxing's writer, camera-like
# code frames with zint and OpenCV, text with FreeType and DejaVu; the OCR
# tests link Debian's English tesseract data.
if(TARGET tests_Tracking)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TRELVO_TEST_ZXING REQUIRED IMPORTED_TARGET zxing)
  pkg_check_modules(TRELVO_TEST_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  target_sources(tests_Tracking PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support/BarcodeSymbols.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TextLabelRenderer.cpp)
  target_link_libraries(tests_Tracking PRIVATE PkgConfig::TRELVO_TEST_ZXING PkgConfig::TRELVO_TEST_FREETYPE)
  # Camera-like code frames: zint draws the symbols, OpenCV warps, blurs and
  # adds noise.
  find_package(OpenCV REQUIRED COMPONENTS core imgproc calib3d)
  find_library(TRELVO_TEST_ZINT zint REQUIRED)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/CodeSceneFrames.cpp)
  target_include_directories(tests_Tracking PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(tests_Tracking PRIVATE ${OpenCV_LIBS} ${TRELVO_TEST_ZINT})
  find_file(TRELVO_ENG_TRAINEDDATA eng.traineddata
            PATHS /usr/share/tesseract-ocr/5/tessdata /usr/share/tesseract-ocr/4.00/tessdata /usr/share/tessdata
            NO_DEFAULT_PATH)
  if(TRELVO_ENG_TRAINEDDATA)
    target_compile_definitions(tests_Tracking PRIVATE TRELVO_ENG_TRAINEDDATA="${TRELVO_ENG_TRAINEDDATA}")
  endif()
endif()
