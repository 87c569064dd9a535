// OpenCV's cascade classifier behind an interface without standard
// containers, so that the debug variant (another container layout) can call
// it: this file's implementation is built with the release containers OpenCV
// was built with.
#pragma once

namespace Shore {

class CascadeDetector {
public:
    CascadeDetector();
    ~CascadeDetector();
    CascadeDetector(const CascadeDetector&) = delete;
    CascadeDetector& operator=(const CascadeDetector&) = delete;

    // False when the file cannot be read as a cascade.
    bool load(const char* path);
    bool isLoaded() const;
    // Finds faces of at least minSize pixels in an upright 8-bit grey image
    // (histogram-equalised first); returns their number, 0 on a detector error.
    int detect(const unsigned char* grey, int width, int height, int minSize);
    // Box i of the last detection as x, y, width, height.
    void getBox(int i, int box[4]) const;

private:
    struct Impl;
    Impl* impl;
};

}  // namespace Shore
