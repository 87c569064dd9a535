/*
 * Decides which defined marker a quad shows and in which orientation, collects its corners, and
 * computes the marker's pose from them. For a frame, beginFrame empties the lists, identifyQuad is
 * called per quad and records matches, refineCorners may sharpen them, and estimatePose reads them
 * by key. Within identifyQuad, setModel loads the homography that the frame test, the code reading
 * and the picture matching then use, and the matching leaves the orientation in a member for
 * record. Corners are stored in groups of four consecutive entries, in separate lists for quads
 * along the outer and the inner edge of the black frame.
 */
#include "Tracking/Markers/SquareMarkerTracking.h"

#include "Tracking/EdgeBased/Pose/HomographyPoseEstimator.h"
#include "Tracking/Markers/IdMarkerCode.h"

#include <algorithm>
#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

// Corrections a reading from grey values may make (the binary reading
// takes up to five), and how far its split may lie from the threshold of the
// pass (grey levels).
const int kGreyReadingCorrections = 4;
const float kGreySplitBand = 25.f;

// Corner signs in the same rotation sense as the quads of QuadExtractor. Multiplied by 1/2 they
// give the outer edge of a marker of side 1, by 1/3 the inner edge of its frame.
const float MODEL_CORNER_X[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
const float MODEL_CORNER_Y[4] = {-1.0f, 1.0f, 1.0f, -1.0f};

bool allFinite(const float* values, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// Points at the first of four consecutive entries of a corner list, so it is valid only while that
// list is not changed.
struct Group {
    const MarkerCornerObservation* corners;
};

std::vector<Group> groupsOf(const std::vector<MarkerCornerObservation>& list, int key)
{
    std::vector<Group> groups;
    for (size_t i = 0; i + 3 < list.size(); i += 4)
        if (list[i].key == key)
            groups.push_back({&list[i]});
    return groups;
}

// Inside a quad of this system's orientation (cross products <= 0 along every edge).
bool inside(const Group& g, float x, float y)
{
    for (int j = 0; j < 4; ++j) {
        const MarkerCornerObservation& a = g.corners[j];
        const MarkerCornerObservation& b = g.corners[(j + 1) % 4];
        if ((b.imageX - a.imageX) * (y - a.imageY) - (b.imageY - a.imageY) * (x - a.imageX) > 0.0f)
            return false;
    }
    return true;
}

}  // namespace

SquareMarkerTracking::SquareMarkerTracking()
    : estimator(new HomographyPoseEstimator()), rotation(0),
      greyPatch(GREY_TEMPLATE_SIZE, GREY_TEMPLATE_SIZE, common::ECF_GRAY8),
      binaryPatch(new unsigned char[BINARY_TEMPLATE_SIZE * BINARY_TEMPLATE_SIZE]), pictureCount(0),
      binaryPictureCount(0)
{
    // The cell centres are fixed in model coordinates, so they are computed once and merely
    // projected for each quad.
    for (int k = 0; k < ID_CODE_CELLS; ++k)
        idCellCentre(k, idGridX[k], idGridY[k]);
    for (int k = 0; k < 9; ++k)
        modelToImage[k] = k % 4 == 0 ? 1.0f : 0.0f;
}

SquareMarkerTracking::~SquareMarkerTracking() {}

void SquareMarkerTracking::setCamera(const MobileCamera& c)
{
    camera = c;
}

void SquareMarkerTracking::setMarkers(const std::vector<MarkerDefinition>& defs)
{
    definitions = defs;
    // These tables are derived from the definitions, and templates holds plain pointers taken from
    // them, so everything is rebuilt together.
    keyToCos.clear();
    templates.clear();
    pictureCount = 0;
    binaryPictureCount = 0;
    for (size_t i = 0; i < definitions.size(); ++i) {
        const MarkerDefinition& d = definitions[i];
        // COS indices start at 1, which leaves 0 free to mean no match.
        const int cos = static_cast<int>(i) + 1;
        keyToCos[d.key] = cos;
        if (d.markerTemplate)
            templates[cos] = d.markerTemplate.get();
        if (d.isPicture()) {
            ++pictureCount;
            if (d.binary)
                ++binaryPictureCount;
        }
    }
}

void SquareMarkerTracking::beginFrame()
{
    outerCorners.clear();
    innerCorners.clear();
    outerScores.clear();
    innerScores.clear();
}

const MarkerDefinition* SquareMarkerTracking::definitionOfCos(int cos) const
{
    // Accepts 0 and any other index out of range, so the result of a matcher can be passed in
    // unchecked.
    if (cos < 1 || cos > static_cast<int>(definitions.size()))
        return nullptr;
    return &definitions[static_cast<size_t>(cos - 1)];
}

bool SquareMarkerTracking::setModel(const graphics::Quad& quad, float s)
{
    // Treats the quad as a square of half side s around the model origin. The estimator keeps the
    // homography for transformPoints, so this has to run before frameIsDark and before the code
    // cells are projected.
    estimator->clear();
    for (int k = 0; k < 4; ++k)
        estimator->addCorrespondence(quad[static_cast<size_t>(k)].x, quad[static_cast<size_t>(k)].y,
                                     s * MODEL_CORNER_X[k], s * MODEL_CORNER_Y[k]);
    estimator->estimateHomography();
    // A failed estimate keeps the previous quad's homography: the quad is rejected instead.
    if (!estimator->hasValidHomography())
        return false;
    // Correspondences were added from image to model, so the inverse is the direction needed for
    // sampling.
    const float* inverse = estimator->getInverseHomography();
    std::copy(inverse, inverse + 9, modelToImage);
    return allFinite(modelToImage, 9);
}

bool SquareMarkerTracking::frameIsDark(const graphics::const_Image& binary)
{
    // Holds 2 * 11 + 2 * 9 = 40 points. They lie at 5/12, halfway between the inner edge at 1/3
    // and the outer edge at 1/2, so along the middle of the frame.
    float xs[40], ys[40], px[40], py[40];
    int n = 0;
    for (int i = 1; i <= 11; ++i) {
        const float v = static_cast<float>(i) / 12.0f - 0.5f;
        xs[n] = v, ys[n++] = -5.0f / 12.0f;
        xs[n] = v, ys[n++] = 5.0f / 12.0f;
    }
    // Starts at 2 and ends at 10 because the first loop has already taken the corners at -5/12 and
    // 5/12.
    for (int i = 2; i <= 10; ++i) {
        const float v = static_cast<float>(i) / 12.0f - 0.5f;
        xs[n] = -5.0f / 12.0f, ys[n++] = v;
        xs[n] = 5.0f / 12.0f, ys[n++] = v;
    }
    estimator->transformPoints(n, xs, ys, px, py);
    const int w = binary.getWidth();
    const int h = binary.getHeight();
    for (int k = 0; k < n; ++k) {
        // Adding a half before truncation picks the nearest pixel.
        const float x = px[k] + 0.5f;
        const float y = py[k] + 0.5f;
        // Truncation towards zero; points off the image (non-finite ones too) are skipped.
        if (!(x > -1.0f && x < static_cast<float>(w) && y > -1.0f && y < static_cast<float>(h)))
            continue;
        // One bright sample is enough to refuse the frame.
        if (binary.getData()[static_cast<std::ptrdiff_t>(static_cast<int>(y)) * binary.getStride() +
                             static_cast<int>(x)] != 0)
            return false;
    }
    return true;
}

int SquareMarkerTracking::matchPictureMarkers(const graphics::const_Image& grey, const graphics::const_Image& binary,
                                              bool framed, bool outer)
{
    // With a frame only the model square up to 1/4 from the centre is compared, without one the
    // whole square up to 1/2.
    const int d = framed ? 2 : 1;
    // Outer and inner quads of one marker are scored apart, so a good match on one does not block
    // the other.
    PictureScores& scores = outer ? outerScores : innerScores;
    float M[9];
    if (binaryPictureCount >= 1) {
        patchToImageMapping(modelToImage, BINARY_TEMPLATE_SIZE, d, M);
        const int cos = matchBinaryTemplates(binary, M, templates, scores, binaryPatch.get(), rotation);
        const MarkerDefinition* def = definitionOfCos(cos);
        if (def && def->binary)
            return cos;
    }
    // Without grey pictures the grey patch need not be sampled.
    if (binaryPictureCount == pictureCount)
        return 0;
    patchToImageMapping(modelToImage, GREY_TEMPLATE_SIZE, d, M);
    const int cos = matchGreyTemplates(grey, M, templates, scores, greyPatch, rotation);
    const MarkerDefinition* def = definitionOfCos(cos);
    return def && !def->binary ? cos : 0;
}

void SquareMarkerTracking::record(int key, const graphics::Quad& quad, bool outer)
{
    // Turns the corner order back so that the first entry is the marker's own first corner. For
    // rotation 1, b is 3 and the corners are stored as quad[3], quad[0], quad[1], quad[2].
    const int b = (4 - rotation % 4) % 4;
    const float s = outer ? 0.5f : 1.0f / 3.0f;
    std::vector<MarkerCornerObservation>& list = outer ? outerCorners : innerCorners;
    for (int k = 0; k < 4; ++k) {
        const graphics::QuadPoint& p = quad[static_cast<size_t>((b + k) % 4)];
        list.push_back({key, p.x, p.y, s * MODEL_CORNER_X[k], s * MODEL_CORNER_Y[k]});
    }
}

bool SquareMarkerTracking::identifyQuad(const graphics::Quad& quad, const graphics::const_Image& grey,
                                        const graphics::const_Image& binary)
{
    if (quad.size() != 4)
        return false;
    for (const graphics::QuadPoint& p : quad)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    const float d02x = quad[0].x - quad[2].x, d02y = quad[0].y - quad[2].y;
    const float d13x = quad[1].x - quad[3].x, d13y = quad[1].y - quad[3].y;
    // Both diagonals need at least 14 pixels (14 * 14 = 196). A square of 10 pixels passes with
    // 200, one of 9 fails with 162.
    if (d02x * d02x + d02y * d02y < 196.0f || d13x * d13x + d13y * d13y < 196.0f)
        return false;

    bool outer = false;
    bool framed = false;
    // First the quad is taken for the inner edge of the frame, so the dark ring is looked for
    // outside it. If that fails it is taken for the outer edge with the ring inside, and the
    // homography is replaced to match. A quad without any ring goes on as an outer one, as a
    // picture may have no frame.
    if (setModel(quad, 1.0f / 3.0f) && frameIsDark(binary)) {
        framed = true;
    } else {
        if (!setModel(quad, 0.5f))
            return false;
        outer = true;
        framed = frameIsDark(binary);
    }

    if (framed) {
        estimator->transformPoints(ID_CODE_CELLS, idGridX, idGridY, projectedX, projectedY);
        int idRotation = 0;
        int id = readIdCode(binary, projectedX, projectedY, idRotation);
        if (id == 0) {
            // Blur leaves small cells on either side of the threshold: read
            // them from their grey values, split near the pass's threshold
            // (far from it the quad's border is off by the blur, and so
            // would the pose be).
            id = readIdCodeGrey(grey, grey.isOriginUpperLeft() != binary.isOriginUpperLeft(), projectedX, projectedY,
                                kGreyReadingCorrections, passThreshold - kGreySplitBand,
                                passThreshold + kGreySplitBand, idRotation);
        }
        std::map<int, int>::const_iterator it = id != 0 ? keyToCos.find(id) : keyToCos.end();
        if (it != keyToCos.end()) {
            const MarkerDefinition* def = definitionOfCos(it->second);
            // The code may equal the key of a picture marker, which must not be recognised by a
            // code.
            if (def && !def->isPicture()) {
                // Set only once the marker is accepted, and needed by record on the next line.
                rotation = idRotation;
                record(def->key, quad, outer);
                return true;
            }
        }
    }
    if (pictureCount >= 1) {
        const MarkerDefinition* def = definitionOfCos(matchPictureMarkers(grey, binary, framed, outer));
        if (def && def->isPicture()) {
            record(def->key, quad, outer);
            return true;
        }
        // The homography is still that of the outer edge. This second try shares the scores of the
        // first, so a template has to beat what it reached there.
        if (framed && outer) {
            // The whole quad instead of the area inside the frame.
            def = definitionOfCos(matchPictureMarkers(grey, binary, false, outer));
            if (def && def->isPicture() && !def->sizeFromSizeElement) {
                record(def->key, quad, outer);
                return true;
            }
        }
    }
    return false;
}

void SquareMarkerTracking::refineCorners(const graphics::QuadExtractor& extractor, const graphics::const_Image& grey)
{
    // Overwrites the image points in place and leaves keys and model points alone. Where
    // refineQuad fails it returns its input, so such a group keeps its corners.
    for (std::vector<MarkerCornerObservation>* list : {&innerCorners, &outerCorners}) {
        for (size_t i = 0; i + 3 < list->size(); i += 4) {
            graphics::Quad q(4);
            for (size_t k = 0; k < 4; ++k)
                q[k] = {(*list)[i + k].imageX, (*list)[i + k].imageY};
            const graphics::Quad r = extractor.refineQuad(q, grey);
            for (size_t k = 0; k < 4; ++k) {
                (*list)[i + k].imageX = r[k].x;
                (*list)[i + k].imageY = r[k].y;
            }
        }
    }
    // Quads identified after this call compete from zero again.
    outerScores.clear();
    innerScores.clear();
}

bool SquareMarkerTracking::estimatePose(int key, float widthMM, float heightMM, math::FMatrix& pose)
{
    const std::vector<Group> outer = groupsOf(outerCorners, key);
    const std::vector<Group> inner = groupsOf(innerCorners, key);
    std::vector<Group> merged;
    if (outer.empty()) {
        // With only one kind of edge present, the first group found is used and any further ones
        // are ignored.
        if (!inner.empty())
            merged.push_back(inner.front());
    } else if (inner.empty()) {
        merged.push_back(outer.front());
    } else {
        for (const Group& g : outer) {
            merged.insert(merged.begin(), g);
            bool joined = false;
            for (const Group& in : inner) {
                float cx = 0.0f, cy = 0.0f;
                for (int k = 0; k < 4; ++k)
                    cx += 0.25f * in.corners[k].imageX, cy += 0.25f * in.corners[k].imageY;
                // An inner group belongs to an outer one when its centre lies inside it. Together
                // they give the pose eight points instead of four.
                if (inside(g, cx, cy)) {
                    merged.push_back(in);
                    joined = true;
                    break;
                }
            }
            if (joined)
                break;
        }
    }
    if (merged.empty())
        return false;

    std::vector<float> image;
    std::vector<float> model;
    for (const Group& g : merged) {
        for (int k = 0; k < 4; ++k) {
            const MarkerCornerObservation& o = g.corners[k];
            float x = 0.0f, y = 0.0f;
            camera.imageToNormalized(&o.imageX, &o.imageY, &x, &y);
            image.push_back(x);
            image.push_back(y);
            // Scales the unit marker to millimetres: at a width of 100 the outer corners lie at
            // -50 and 50, the inner ones at about -33.3 and 33.3. The pose translation is
            // therefore in millimetres too.
            model.push_back(o.modelX * widthMM);
            model.push_back(o.modelY * heightMM);
            model.push_back(0.0f);
        }
    }
    // The estimate starts from the identity. The caller's pose is written only after the result
    // has passed the checks below.
    float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    estimator->estimatePlanarPose(image.data(), model.data(), static_cast<int>(image.size() / 2), p, 50);
    // The camera looks along -z: a marker seen in the image lies at negative z.
    if (!allFinite(p, 16) || !(p[11] < 0.0f))
        return false;
    pose = math::FMatrix(4, 4);
    pose.setFromArray(p);
    return true;
}

float SquareMarkerTracking::markerArea(int key) const
{
    // Answers only when exactly one outer group was recorded in all and it has this key; otherwise
    // the area is 0.
    if (outerCorners.size() != 4 || outerCorners[0].key != key)
        return 0.0f;
    float area = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const MarkerCornerObservation& a = outerCorners[static_cast<size_t>(k)];
        const MarkerCornerObservation& b = outerCorners[static_cast<size_t>((k + 1) % 4)];
        // Shoelace formula with the sign chosen for this corner order, so the area comes out
        // positive: (0, 0), (0, 10), (10, 10), (10, 0) sum to 200 and give 100 square pixels.
        area += b.imageX * a.imageY - a.imageX * b.imageY;
    }
    return 0.5f * area;
}

}  // namespace tracking
}  // namespace trelvo
