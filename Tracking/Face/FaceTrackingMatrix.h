#ifndef TRELVO_TRACKING_FACE_FACETRACKINGMATRIX_H
#define TRELVO_TRACKING_FACE_FACETRACKINGMATRIX_H

// A growable row-major matrix: rows are appended one at a time, all of the
// width of the first.

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {

template <typename T>
class FaceTrackingMatrix {
public:
    FaceTrackingMatrix() : rowCount(0), colCount(0) {}
    virtual ~FaceTrackingMatrix() {}

    // The first row sets the width; a row of another width is refused
    // (std::invalid_argument).
    void appendRow(const T* row, size_t n)
    {
        if (rowCount == 0 && values.empty())
            colCount = n;
        else if (n != colCount)
            throw std::invalid_argument("FaceTrackingMatrix: row of another width");
        values.insert(values.end(), row, row + n);
        ++rowCount;
    }

    void clear()
    {
        values.clear();
        rowCount = 0;
        colCount = 0;
    }

    size_t rows() const { return rowCount; }
    size_t cols() const { return colCount; }
    bool empty() const { return rowCount == 0; }
    T* row(size_t r) { return values.data() + r * colCount; }
    const T* row(size_t r) const { return values.data() + r * colCount; }
    T& operator()(size_t r, size_t c) { return values[r * colCount + c]; }
    const T& operator()(size_t r, size_t c) const { return values[r * colCount + c]; }
    const std::vector<T>& data() const { return values; }

private:
    std::vector<T> values;
    size_t rowCount;
    size_t colCount;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
