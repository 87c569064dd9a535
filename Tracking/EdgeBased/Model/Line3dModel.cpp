/*
 * Loads a model of 3D line segments and projects it into the camera image, where z is negative in
 * front of the camera. projectLines fills the projected segments, clipToImage cuts them in place
 * and computeSegmentNormals derives lengths and normals from what is left, so the three build on
 * each other in that order. backProjectPoints goes the other way, from pixels to points on a
 * segment. Separately from the segments, a list of vertices serves the bounding box and the
 * reprojection error.
 */
#include "Tracking/EdgeBased/Model/Line3dModel.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/Files/FileReader.h"
#include "Common/Math/Ray.h"
#include "Common/System/Logging.h"
#include "Tracking/EdgeBased/Snapping/EdgeImageHelpers.h"
#include "Tracking/Framework/TrackingHelpers.h"

namespace trelvo {
namespace tracking {

// The line break belongs to the header: loadText compares the whole first line, so any difference,
// even at its end, rejects the file.
const char* const Line3dModel::TEXT_HEADER = "# trelvo 3D lines version 0.1\n";

namespace {

const size_t LINE_BUFFER = 1024;

bool samePoint(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Folds a reader that could not be created and one that is not open into a null pointer, so the
// loaders need a single test.
RefCountedPtr<IFileReader> openReader(const Path& path) {
    RefCountedPtr<IFileReader> reader = createArchiveFileReader(path);
    if (!reader || !reader->isOpen()) return RefCountedPtr<IFileReader>();
    return reader;
}

}  // namespace

Line3dModel::Line3dModel() : K(3, 3), K4(4, 4), Kinv(3, 3) {
    K.setDiagonal(1.f);
    K4.setDiagonal(1.f);
    Kinv.setDiagonal(1.f);
}

// Drops the segments and what is derived from them; the vertices are not touched.
void Line3dModel::freeArrays() {
    segmentCount = 0;
    segments3D.clear();
    projected.clear();
    lengths.clear();
    normals.clear();
}

// Takes six floats per segment, start then end. The projected arrays are sized here and hold zeros
// until a pose is projected, which lets the later steps write by index.
void Line3dModel::setSegments(const std::vector<float>& segments) {
    segmentCount = static_cast<int32_t>(segments.size() / 6);
    segments3D = segments;
    projected.assign(4 * size_t(segmentCount), 0.f);
    lengths.assign(size_t(segmentCount), 0.f);
    normals.assign(2 * size_t(segmentCount), 0.f);
}

bool Line3dModel::loadText(const Path& path) {
    freeArrays();
    RefCountedPtr<IFileReader> reader = openReader(path);
    if (!reader) return false;
    char line[LINE_BUFFER];
    if (!readLine(line, sizeof(line), reader) || std::strcmp(line, TEXT_HEADER) != 0) return false;
    std::vector<float> segments;
    while (readLine(line, sizeof(line), reader)) {
        float s[6];
        // Lines without six numbers add nothing.
        if (std::sscanf(line, "%f %f %f %f %f %f", &s[0], &s[1], &s[2], &s[3], &s[4], &s[5]) != 6) continue;
        // A segment without length has no direction to project points back onto.
        if (samePoint(s, s + 3)) continue;
        segments.insert(segments.end(), s, s + 6);
    }
    // The vertices are the distinct end points: two segments that share a corner yield three
    // vertices, not four. Equality is exact, so corners that differ in the last digit stay
    // separate.
    vertices.clear();
    verticesSet = true;
    for (size_t i = 0; i + 5 < segments.size(); i += 6) {
        for (int e = 0; e < 2; ++e) {
            const Eigen::Vector3f p(segments[i + 3 * e], segments[i + 3 * e + 1], segments[i + 3 * e + 2]);
            bool known = false;
            for (const Eigen::Vector3f& v : vertices)
                if (v == p) {
                    known = true;
                    break;
                }
            if (!known) vertices.push_back(p);
        }
    }
    if (segments.empty()) return false;
    setSegments(segments);
    return true;
}

// Reads v lines as points and l or f lines as segments between two of them. A malformed line is
// skipped and loading goes on; the result is false only if the file cannot be opened or no segment
// remains.
bool Line3dModel::loadObj(const Path& path) {
    freeArrays();
    RefCountedPtr<IFileReader> reader = openReader(path);
    if (!reader) return false;
    vertices.clear();
    verticesSet = true;
    const std::string name = path.asUTF8();
    std::vector<Eigen::Vector3f> points;
    std::vector<float> segments;
    char line[LINE_BUFFER];
    int lineNumber = 0;
    while (readLine(line, sizeof(line), reader)) {
        ++lineNumber;
        int tokens = 0;
        bool inToken = false;
        // Counts tokens by looking for spaces alone, so a tab does not separate: "v 1 2 3" has
        // four tokens, while the same line with tabs has one and is reported.
        for (const char* c = line; *c; ++c) {
            if (*c == ' ') {
                inToken = false;
            } else if (!inToken) {
                inToken = true;
                ++tokens;
            }
        }
        if (line[0] == 'v') {
            char tag;
            float x, y, z;
            if (tokens != 4) {
                logError("ERROR while loading line model '%s': Vertex entry in line model file has illegal length: "
                         "(line %i) : %s\n",
                         name.c_str(), lineNumber, line);
                continue;
            }
            // Catches lines that have four tokens but are no vertex, such as "vn 0 0 1", where the
            // n cannot be read as a number.
            if (std::sscanf(line, "%c %f %f %f", &tag, &x, &y, &z) != 4) continue;
            // Unlike loadText, this keeps repeated points and points that no segment uses.
            vertices.emplace_back(x, y, z);
            points.emplace_back(x, y, z);
        } else if (line[0] == 'l' || line[0] == 'f') {
            char tag;
            int a, b;
            if (tokens != 3) {
                logError("ERROR while loading line model '%s': Primitive entry in line model file has illegal "
                         "length (only 2 vertices are allowed): : (line %i) : %s\n",
                         name.c_str(), lineNumber, line);
                continue;
            }
            if (std::sscanf(line, "%c %i %i", &tag, &a, &b) != 3) continue;
            // Point numbers outside the points read so far are skipped.
            if (a < 1 || b < 1 || size_t(a) > points.size() || size_t(b) > points.size()) continue;
            // Point numbers in the file start at 1, so "l 1 2" joins points[0] and points[1]. A
            // segment can refer only to points that stand above it.
            const Eigen::Vector3f& p = points[size_t(a - 1)];
            const Eigen::Vector3f& q = points[size_t(b - 1)];
            if (p == q) continue;
            const float s[6] = {p.x(), p.y(), p.z(), q.x(), q.y(), q.z()};
            segments.insert(segments.end(), s, s + 6);
        }
    }
    if (segments.empty()) return false;
    setSegments(segments);
    return true;
}

void Line3dModel::setCamera(const MobileCamera& newCamera) {
    camera = newCamera;
    // Without a focal length K has no inverse; the earlier matrices are kept, although the camera
    // itself has been replaced.
    if (camera.getFx() == 0.f) return;
    camera.getIntrinsicMatrix(K);
    // K4 is K placed in the upper left of a 4x4 matrix, the form visualize passes on.
    K4.resize(4, 4);
    K4.setDiagonal(1.f);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c) K4(r, c) = K(r, c);
    Kinv = K.inverse();
}

// Writes start and extent in pixels for each segment. If both ends are in front of the camera the
// segment is projected as it is; if one is not, that end is moved to the plane z = -1, because
// dividing by a z of 0 or above would give a meaningless pixel.
void Line3dModel::projectLines(const float* pose) {
    const float fx = K(0, 0), fy = K(1, 1), cx = K(0, 2), cy = K(1, 2);
    for (int32_t i = 0; i < segmentCount; ++i) {
        const float* P = &segments3D[6 * size_t(i)];
        float* out = &projected[4 * size_t(i)];
        float x[2], y[2], z[2];
        for (int e = 0; e < 2; ++e) {
            const float* q = P + 3 * e;
            x[e] = pose[0] * q[0] + pose[1] * q[1] + pose[2] * q[2] + pose[3];
            y[e] = pose[4] * q[0] + pose[5] * q[1] + pose[6] * q[2] + pose[7];
            z[e] = pose[8] * q[0] + pose[9] * q[1] + pose[10] * q[2] + pose[11];
        }
        // Pixel coordinates still multiplied by z. In this form they change linearly along the 3D
        // segment, so the cut below can interpolate them; pixels after the division do not.
        float U[2] = {fx * x[0] + cx * z[0], fx * x[1] + cx * z[1]};
        float V[2] = {fy * y[0] + cy * z[0], fy * y[1] + cy * z[1]};
        if (!(z[0] < 0.f && z[1] < 0.f)) {
            const float d = z[1] - z[0];
            // Equal depths get here only when neither end is in front, so there is nothing to
            // keep, and dividing by d would fail.
            bool rejected = d == 0.f;
            if (!rejected && z[0] >= 0.f) {
                // The share of the way from the end towards the start at which z is -1. For z = 1
                // and -3 it is (-3 + 1) / (-3 - 1) = 0.5, the midpoint. Two ends behind the camera
                // give a value outside 0 to 1.
                const float s = (z[1] + 1.f) / d;
                rejected = !(s >= 0.f && s <= 1.f);
                if (!rejected) {
                    U[0] = U[1] - s * (U[1] - U[0]);
                    V[0] = V[1] - s * (V[1] - V[0]);
                    z[0] = -1.f;
                }
            } else if (!rejected) {
                const float s = (-1.f - z[0]) / d;
                // Negated so that a NaN from a broken coordinate also counts as rejected.
                rejected = !(s >= 0.f && s <= 1.f);
                if (!rejected) {
                    U[1] = U[0] + s * (U[1] - U[0]);
                    V[1] = V[0] + s * (V[1] - V[0]);
                    z[1] = -1.f;
                }
            }
            if (rejected) {
                // The entry stays in place with no extent, which keeps the indices of projected
                // and 3D segments aligned.
                out[0] = out[1] = out[2] = out[3] = 0.f;
                continue;
            }
        }
        const float us = U[0] / z[0], vs = V[0] / z[0];
        const float ue = U[1] / z[1], ve = V[1] / z[1];
        out[0] = us;
        out[1] = vs;
        out[2] = ue - us;
        out[3] = ve - vs;
    }
}

// Overwrites the projected segments with their parts inside the image. The unclipped ones are gone
// afterwards; projectLines has to run again to get them back.
void Line3dModel::clipToImage(int32_t* visibleCount) {
    clipLineSegmentsToImage(projected.data(), segmentCount, float(camera.getWidth()), float(camera.getHeight()),
                            visibleCount, 0.f);
}

void Line3dModel::computeSegmentNormals() {
    for (int32_t i = 0; i < segmentCount; ++i) {
        const float dx = projected[4 * size_t(i) + 2], dy = projected[4 * size_t(i) + 3];
        const float L = std::sqrt(dx * dx + dy * dy);
        lengths[size_t(i)] = L;
        if (L > 0.f) {
            // The direction turned by 90 degrees and scaled to length 1: an extent of (3, 4) has
            // length 5 and normal (0.8, -0.6). A segment without length gets a zero normal instead
            // of a division by 0.
            normals[2 * size_t(i)] = dy / L;
            normals[2 * size_t(i) + 1] = -dx / L;
        } else {
            normals[2 * size_t(i)] = normals[2 * size_t(i) + 1] = 0.f;
        }
    }
}

// The share of the projected line length that falls inside the image: 50 of 200 pixels gives 0.25.
// It overwrites the projected segments, so lengths and normals computed earlier no longer belong
// to them.
float Line3dModel::computeVisibleLength(const float* pose) {
    projectLines(pose);
    double total = 0.0;
    // Has to be summed before clipToImage, which replaces the values in place.
    for (int32_t i = 0; i < segmentCount; ++i) total += std::hypot(projected[4 * size_t(i) + 2], projected[4 * size_t(i) + 3]);
    int32_t visible = 0;
    clipToImage(&visible);
    // A model without projected length shows nothing (no 0 / 0).
    if (visible == 0 || !(total > 0.0)) return 0.f;
    double clipped = 0.0;
    for (int32_t i = 0; i < segmentCount; ++i) clipped += std::hypot(projected[4 * size_t(i) + 2], projected[4 * size_t(i) + 3]);
    return static_cast<float>(clipped / total);
}

bool Line3dModel::projectPoint(const float* pose, const Eigen::Vector3f& p, float& u, float& v) const {
    const float x = pose[0] * p.x() + pose[1] * p.y() + pose[2] * p.z() + pose[3];
    const float y = pose[4] * p.x() + pose[5] * p.y() + pose[6] * p.z() + pose[7];
    const float z = pose[8] * p.x() + pose[9] * p.y() + pose[10] * p.z() + pose[11];
    // Points at or behind the camera, and NaN depths, are refused; u and v are then left unset.
    if (!(z < 0.f)) return false;
    u = (K(0, 0) * x + K(0, 2) * z) / z;
    v = (K(1, 1) * y + K(1, 2) * z) / z;
    return true;
}

// Mean pixel distance between the vertices seen from the two poses. Two results are no distances
// and need a check by the caller: -1 when no vertices were ever loaded, and FLT_MAX when no vertex
// could be compared.
float Line3dModel::computeMeanReprojectionError(const float* poseA, const float* poseB) const {
    if (!verticesSet) {
        logError("Error while computing Mean re-projection error: vector containing model vertices was not "
                 "initialized");
        return -1.f;
    }
    const float w = float(camera.getWidth()), h = float(camera.getHeight());
    // Pixel centres lie on whole numbers, so a width of 640 covers -0.5 up to, but not including,
    // 639.5.
    auto inside = [&](float u, float v) { return u >= -0.5f && u < w - 0.5f && v >= -0.5f && v < h - 0.5f; };
    double sum = 0.0;
    int used = 0;
    for (const Eigen::Vector3f& p : vertices) {
        float ub, vb, ua, va;
        if (!projectPoint(poseB, p, ub, vb) || !projectPoint(poseA, p, ua, va)) continue;
        // Being inside the image for one pose is enough, so a vertex that one pose pushes out of
        // view still adds its error.
        if (!inside(ub, vb) && !inside(ua, va)) continue;
        sum += std::hypot(ua - ub, va - vb);
        ++used;
    }
    return used ? static_cast<float>(sum / used) : FLT_MAX;
}

scene::BoundingBox Line3dModel::getBoundingBox() const {
    // A point box at the origin, which isEmpty recognises; the default box would claim a cube of
    // side 2.
    if (vertices.empty()) return scene::BoundingBox(Eigen::Vector3f::Zero(), Eigen::Vector3f::Zero());
    scene::BoundingBox box;
    box.reset(vertices[0]);
    for (const Eigen::Vector3f& v : vertices) box.addInternalPoint(v);
    return box;
}

void Line3dModel::visualize(const float* pose, VisualizationLines& lines, const Vector4d& colour) const {
    math::FMatrix P(4, 4);
    P.setFromArray(pose);
    sampleLinePoints(segments3D.data(), segmentCount, K4, P, lines, colour);
}

// Finds, for each pixel, the point of the segment nearest to its viewing ray. Pixels without a
// result are dropped and the rest move up, so the return value, not count, tells how many entries
// are valid. Both output arrays need room for count points.
int32_t Line3dModel::backProjectPoints(const float* points, int32_t count, const float* cameraToModel,
                                       const float* segment, float* out2D, float* out3D) const {
    const Eigen::Vector3f S(segment[0], segment[1], segment[2]);
    const Eigen::Vector3f E(segment[3], segment[4], segment[5]);
    if (S == E) return 0;
    const math::Ray3f line(S, E - S);
    // The translation column of cameraToModel is the camera centre in model coordinates, the
    // common origin of the rays.
    const Eigen::Vector3f origin(cameraToModel[3], cameraToModel[7], cameraToModel[11]);
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const float u = points[2 * i], v = points[2 * i + 1];
        // Undoes the projection: xn and yn are x / z and y / z in camera coordinates, which the
        // rotation part then turns into a model direction.
        const float xn = Kinv(0, 0) * u + Kinv(0, 2);
        const float yn = Kinv(1, 1) * v + Kinv(1, 2);
        const Eigen::Vector3f d(cameraToModel[0] * xn + cameraToModel[1] * yn + cameraToModel[2],
                                cameraToModel[4] * xn + cameraToModel[5] * yn + cameraToModel[6],
                                cameraToModel[8] * xn + cameraToModel[9] * yn + cameraToModel[10]);
        if (d.squaredNorm() < 1e-6f) continue;
        Eigen::Vector3f p;
        float s = 0.f;
        if (!math::closestPointToRay(line, math::Ray3f(origin, d), p, &s)) continue;
        // The nearest point may lie beyond the segment's end; it is pulled back to E so that it
        // stays on the model.
        if (s > 1.f) p = E;
        out3D[3 * written] = p.x();
        out3D[3 * written + 1] = p.y();
        out3D[3 * written + 2] = p.z();
        out2D[2 * written] = u;
        out2D[2 * written + 1] = v;
        ++written;
    }
    return written;
}

}  // namespace tracking
}  // namespace trelvo
