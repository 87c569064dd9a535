/*
 * Renders the reference image from several directions, extracts features in each rendering and
 * keeps those that are found again in other renderings. Each feature becomes a graph node and each
 * plausible match an arc, so a node's outgoing arcs count its re-detections, and the selection
 * greedily takes the node with the most. Nodes and features are tied by index: identifiers leads
 * from a node to its view and feature, viewNodes leads back. The views must therefore not be
 * reordered or resized between building the graph and selecting. A full run begins and ends with
 * the graph and viewNodes empty.
 */
#include "Tracking/Features/RepresentativeFeatureSetFinder.h"

#include <memory>

#include "Common/Images/ImageDrawing.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Features/DescriptorMatching.h"
#include "Tracking/Features/FeatureExtractor.h"

namespace trelvo {
namespace tracking {

// The tilt against the frontal view is acos(z): about 32 degrees for z = 0.85, 58 for 0.526 and 63
// for 0.447, the steepest here. A row's position is also the index of its view.
const float RepresentativeFeatureSetFinder::VIEW_DIRECTIONS[NUM_VIEWS][3] = {
    {0.f, 0.f, 1.f},
    {0.52573f, 0.f, 0.850652f},
    {0.894426f, 0.f, 0.447216f},
    {0.276388f, -0.850649f, 0.44722f},
    {0.276388f, 0.850649f, 0.44722f},
    {-0.723607f, -0.525725f, 0.44722f},
    {-0.723607f, 0.525725f, 0.44722f},
    {-0.262869f, -0.809012f, 0.525738f},
    {-0.262869f, 0.809012f, 0.525738f},
    {0.688189f, -0.499997f, 0.525736f},
    {0.688189f, 0.499997f, 0.525736f},
    {0.162456f, -0.499995f, 0.850654f},
    {0.162456f, 0.499995f, 0.850654f},
    {-0.425323f, -0.309011f, 0.850654f},
    {-0.425323f, 0.309011f, 0.850654f},
};

namespace {

// A null flag never stops a run. Relaxed order is enough because the flag announces no other data.
bool stopped(const std::atomic<bool>* flag) { return flag && flag->load(std::memory_order_relaxed); }

// Collects the descriptors of one polarity, with indices running parallel to them to lead a
// matcher's position back to the view. Polarities true, false, true give indices {0, 2} for true,
// so match position 1 means feature 2.
void splitByPolarity(const FeatureContainer<Feature2D>& view, bool polarity, DescriptorList& descriptors,
                     std::vector<int>& indices)
{
    descriptors.clear();
    indices.clear();
    for (int i = 0; i < view.size(); ++i) {
        if (view[i].polarity != polarity) continue;
        descriptors.push_back(view[i].descriptor);
        indices.push_back(i);
    }
}

// Maps (x, y) through the affine part of a 3x3 row-major matrix.
void mapAffine(const float* m, float x, float y, float& outX, float& outY)
{
    outX = m[0] * x + m[1] * y + m[2];
    outY = m[3] * x + m[4] * y + m[5];
}

}  // namespace

// The node map is bound to graph, which is declared before it and so is constructed first and
// destroyed last.
RepresentativeFeatureSetFinder::RepresentativeFeatureSetFinder()
    : identifiers(graph, ImageAndFeatureIdentifier{-1, -1})
{
}

RepresentativeFeatureSetFinder::~RepresentativeFeatureSetFinder() = default;

void RepresentativeFeatureSetFinder::findRepresentativeFeatures(const graphics::const_Image& reference,
                                                                FeatureExtractor& extractor, int32_t requestedCount,
                                                                FeatureContainer<Feature2D>& output,
                                                                const std::atomic<bool>* stopRequested)
{
    graph.clear();
    viewNodes.clear();
    const int32_t type = extractor.getDescriptorType();
    std::vector<FeatureContainer<Feature2D>> views;
    views.reserve(NUM_VIEWS);
    const float w = float(reference.getWidth() - 1), h = float(reference.getHeight() - 1);
    for (int d = 0; d < NUM_VIEWS; ++d) {
        if (stopped(stopRequested)) return;
        // The container is added before rendering, so a direction without an image still leaves an
        // empty entry and view indices stay equal to direction indices.
        views.emplace_back(type, VIEW_CAPACITY);
        float m[9];
        std::unique_ptr<graphics::Image> view(graphics::rectifyImageToPlane(VIEW_DIRECTIONS[d], reference, m));
        if (!view) continue;  // no features from this direction
        // The reference's corners in the view mask what may yield features.
        const float cornersX[4] = {0.f, 0.f, w, w}, cornersY[4] = {0.f, h, h, 0.f};
        // Four x values come first, then four y values; the corners follow the image's outline, so
        // the quad does not cross itself.
        float quad[8];
        for (int k = 0; k < 4; ++k) mapAffine(m, cornersX[k], cornersY[k], quad[k], quad[4 + k]);
        graphics::ImagePyramid mask(view->getWidth(), view->getHeight(), 4, 1.5f,
                                    graphics::ImagePyramid::BUILD_SMOOTHED);
        mask.fillQuad(quad, 255, 0, 0.f);
        FeatureContainer<Feature2D>& features = views.back();
        extractor.extractFeatures(*view, features, requestedCount, 0, 0.f, &mask, false);
        // The view map is affine: invert its 2x3 part.
        const float det = m[0] * m[4] - m[1] * m[3];
        // m leads from reference to view pixels, so features need its inverse to become comparable
        // between views. With rows (2, 0, 10) and (0, 1, 5), reference point (3, 4) lies at (16,
        // 9) in the view, and the inverse gives 0.5 * 16 - 5 = 3 and 9 - 5 = 4.
        const float inv[6] = {m[4] / det,  -m[1] / det, (m[1] * m[5] - m[4] * m[2]) / det,
                              -m[3] / det, m[0] / det,  (m[3] * m[2] - m[0] * m[5]) / det};
        for (Feature2D& f : features) {
            const float x = f.x, y = f.y;
            f.x = inv[0] * x + inv[1] * y + inv[2];
            f.y = inv[3] * x + inv[4] * y + inv[5];
        }
    }
    // Output is first written after this point, which is why a stopped run leaves it unchanged.
    if (!buildGraph(views, stopRequested)) return;
    selectFeatures(views, requestedCount, output);
    graph.clear();
    viewNodes.clear();
}

bool RepresentativeFeatureSetFinder::buildGraph(const std::vector<FeatureContainer<Feature2D>>& views,
                                                const std::atomic<bool>* stopRequested)
{
    graph.clear();
    viewNodes.assign(views.size(), std::vector<int>());
    for (size_t v = 0; v < views.size(); ++v) {
        for (int i = 0; i < views[v].size(); ++i) {
            const int node = graph.addNode();
            identifiers[node] = ImageAndFeatureIdentifier{int32_t(v), i};
            viewNodes[v].push_back(node);
        }
    }
    DescriptorList firstList, secondList;
    std::vector<int> firstIndices, secondIndices;
    DescriptorMatches matches;
    for (size_t a = 0; a < views.size(); ++a) {
        // Both orders of a pair are matched, since the roles differ: the arc starts in b, and the
        // distance limit comes from the feature in a.
        for (size_t b = 0; b < views.size(); ++b) {
            if (a == b) continue;
            if (stopped(stopRequested)) {
                graph.clear();
                viewNodes.clear();
                return false;
            }
            const bool hamming = views[a].descriptorType == 4;
            for (bool polarity : {false, true}) {
                splitByPolarity(views[a], polarity, firstList, firstIndices);
                splitByPolarity(views[b], polarity, secondList, secondIndices);
                if (hamming)
                    matchDescriptorsHamming(matches, firstList, secondList);
                else
                    matchDescriptorsSad(matches, firstList, secondList);
                for (const DescriptorMatch& m : matches) {
                    const int i = firstIndices[size_t(m.firstIndex)];
                    const int j = secondIndices[size_t(m.secondIndex)];
                    const Feature2D& fa = views[a][i];
                    const Feature2D& fb = views[b][j];
                    // A level outside 0 to 7 uses the scale of level 0. At level 2 the scale is
                    // 1.5 * 1.5 = 2.25, so matches up to 4.5 pixels apart are accepted; the
                    // comparison uses squares to avoid a root.
                    const float s = kLevelScale[fa.level >= 0 && fa.level < 8 ? fa.level : 0];
                    const float dx = fa.x - fb.x, dy = fa.y - fb.y;
                    if (dx * dx + dy * dy > 4.f * (s * s)) continue;
                    graph.addArc(viewNodes[b][size_t(j)], viewNodes[a][size_t(i)]);
                }
            }
        }
    }
    return true;
}

void RepresentativeFeatureSetFinder::eraseWithArcs(int node)
{
    while (graph.firstOut(node) != -1) graph.erase(graph.firstOut(node));
    while (graph.firstIn(node) != -1) graph.erase(graph.firstIn(node));
    graph.eraseNode(node);
}

void RepresentativeFeatureSetFinder::selectFeatures(const std::vector<FeatureContainer<Feature2D>>& views,
                                                    int32_t requestedCount, FeatureContainer<Feature2D>& output)
{
    // The nodes name features of the views the graph was built from.
    if (views.size() != viewNodes.size()) return;
    std::vector<int> targets;
    for (int32_t pass = 0; pass < requestedCount; ++pass) {
        // Starting at 0 with a strict comparison passes over nodes without outgoing arcs and keeps
        // the first node visited among equals. Degrees are counted anew in each pass because the
        // erasures below take arcs away from the remaining nodes.
        int chosen = -1, most = 0;
        for (int n = graph.firstNode(); n != -1; n = graph.nextNode(n)) {
            const int degree = graph.outDegree(n);
            if (degree > most) {
                most = degree;
                chosen = n;
            }
        }
        if (chosen == -1) break;  // no node has a consistent match left
        auto added = output.add();
        if (added == output.end()) break;
        const ImageAndFeatureIdentifier id = identifiers[chosen];
        const Feature2D& representative = views[size_t(id.imageIndex)][id.featureIndex];
        *added = representative;
        float sumX = representative.x, sumY = representative.y;
        targets.clear();
        for (int arc = graph.firstOut(chosen); arc != -1; arc = graph.nextOut(arc)) {
            const int t = graph.target(arc);
            // The targets are copied because the arcs naming them are erased before the targets
            // themselves.
            targets.push_back(t);
            const ImageAndFeatureIdentifier tid = identifiers[t];
            const Feature2D& f = views[size_t(tid.imageIndex)][tid.featureIndex];
            sumX += f.x;
            sumY += f.y;
        }
        // The representative counts as one detection itself. From (10, 20) with targets at (11,
        // 20) and (12, 23) the result is (33 / 3, 63 / 3) = (11, 21); its other fields stay those
        // of the representative.
        const float count = float(targets.size() + 1);
        added->x = sumX / count;
        added->y = sumY / count;
        while (graph.firstOut(chosen) != -1) graph.erase(graph.firstOut(chosen));
        while (graph.firstIn(chosen) != -1) graph.erase(graph.firstIn(chosen));
        // The validity check lets a target that was listed twice be erased once. Removing the
        // targets keeps later passes from choosing the same spot through another of its
        // detections.
        for (int t : targets)
            if (graph.isValidNode(t)) eraseWithArcs(t);
        graph.eraseNode(chosen);
    }
}

}  // namespace tracking
}  // namespace trelvo
