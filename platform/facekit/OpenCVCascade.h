#ifndef TRELVO_PLATFORM_FACEKIT_OPENCVCASCADE_H
#define TRELVO_PLATFORM_FACEKIT_OPENCVCASCADE_H

// OpenCV's cascade face detector behind an interface without standard
// containers or OpenCV types, so that code built in the standard library's
// debug mode (other container layouts, other OpenCV symbols) can call it.

namespace Shore {

class OpenCVCascade {
public:
    typedef void (*FaceCallback)(void* user, int x, int y, int width, int height);

    // Loads the cascade file; loaded() tells whether it worked.
    explicit OpenCVCascade(const char* path);
    ~OpenCVCascade();
    OpenCVCascade(const OpenCVCascade&) = delete;
    OpenCVCascade& operator=(const OpenCVCascade&) = delete;

    bool loaded() const;
    // Calls onFace for every face found in the 8-bit grey picture (rows of
    // width bytes), none smaller than smallest pixels. False when OpenCV failed.
    bool detect(const unsigned char* grey, int width, int height, int smallest, FaceCallback onFace,
                void* user) const;

private:
    void* m_classifier;
};

}  // namespace Shore

#endif
