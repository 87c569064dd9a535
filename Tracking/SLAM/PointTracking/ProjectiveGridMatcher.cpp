/*
 * Finds for each image feature the map feature that projects near it and has the closest
 * descriptor. A call to match() sets the pose, files the projections into grid cells, queries them
 * through findBest() and finally empties the cells again. List nodes travel between a pool and the
 * cells, so repeated calls reuse them. findBest() relies on the cells and pose that match() sets
 * up and finds nothing once the cells are empty.
 */
#include "Tracking/SLAM/PointTracking/ProjectiveGridMatcher.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "Tracking/Features/DescriptorDistance.h"

namespace trelvo {
namespace tracking {

namespace {

// About 53 degrees for unit vectors. The normal must point along the viewing ray, not against it,
// to pass.
const float MIN_VIEW_COSINE = 0.6f;

}  // namespace

ProjectiveGridMatcher::ProjectiveGridMatcher(float radiusSquared)
    : pose(4, 4), radiusSquared(radiusSquared), cells(size_t(GRID_COLUMNS * GRID_ROWS)) {}

ProjectiveGridMatcher::~ProjectiveGridMatcher() = default;

// The radius grows by 1.5 per level, its square by 2.25: with radiusSquared = 16, level 2 gives
// 81, a radius of 9 pixels.
float ProjectiveGridMatcher::levelRadiusSquared(int32_t level) const {
    const int32_t l = std::min(std::max(level, 0), NUM_LEVELS - 1);
    float scale = 1.f;
    for (int32_t i = 0; i < l; ++i) scale *= 2.25f;
    return scale * radiusSquared;
}

float ProjectiveGridMatcher::searchRadius(int32_t level) const {
    return std::sqrt(levelRadiusSquared(level)) + 0.1f;
}

void ProjectiveGridMatcher::match(std::vector<GridMatch>& out, const std::vector<Feature2D>& imageFeatures,
                                  const UniqueFeatureContainer<Feature3D>& map, const math::FMatrix& newPose,
                                  int32_t maxDistance) {
    out.clear();
    setPose(newPose);
    pose = newPose;
    // One node per map feature guarantees that pool.front() exists in the loop below. All nodes
    // are back in the pool at this point.
    const size_t n = size_t(map.size());
    while (pool.size() < n) pool.push_back(GridNode{nullptr, 0.f, 0.f});
    while (pool.size() > n) pool.pop_back();

    const float w = float(getWidth()), h = float(getHeight());
    const float* p = getPose().data;
    const ICameraModel* model = getCameraModel();
    if (w > 0.f && h > 0.f) {
        for (const auto& entry : map) {
            const Feature3D& f = entry.second;
            float u, v;
            if (!projectWithPose(&u, &v, &f.x, &f.y, &f.z, p)) continue;
            if (!model->isInImage(Eigen::Vector2f(u, v))) continue;
            // Scaling by one less than the cell count puts the far border in the last cell: with w
            // = 640, u = 320 gives 15.5, column 15, and u = 640 gives column 31.
            const int32_t row = rowOf(v, h), column = columnOf(u, w);
            if (row < 0 || row >= GRID_ROWS || column < 0 || column >= GRID_COLUMNS) continue;
            std::list<GridNode>& cell = cells[size_t(row * GRID_COLUMNS + column)];
            pool.front() = GridNode{&f, u, v};
            // Relinks the node without allocating; skipped features use none.
            cell.splice(cell.begin(), pool, pool.begin());
        }
        for (size_t i = 0; i < imageFeatures.size(); ++i) {
            int32_t best = INT_MAX;
            const Feature3D* f = findBest(imageFeatures[i], best);
            // The match points into the map, so the map's features must outlive the results.
            if (f && best < maxDistance) out.push_back(GridMatch{int32_t(i), f, float(best)});
        }
    }
    // Runs for an empty image size too, and leaves every cell empty for the next call.
    for (std::list<GridNode>& cell : cells) pool.splice(pool.end(), cell);
}

const Feature3D* ProjectiveGridMatcher::findBest(const Feature2D& q, int32_t& bestDistance) const {
    const float w = float(getWidth()), h = float(getHeight());
    if (!(w > 0.f && h > 0.f) || !q.descriptor) return nullptr;
    const float limit = levelRadiusSquared(q.level);
    const float r = std::sqrt(limit) + 0.1f;
    // The 0.1 margin only widens the range of cells visited; the exact test is on the squared
    // distance. For x = 300, r = 10 and w = 640, columns 14 to 15 are visited.
    const float xmin = std::max(q.x - r, 0.f), xmax = std::min(q.x + r, w);
    const float ymin = std::max(q.y - r, 0.f), ymax = std::min(q.y + r, h);
    const int32_t c0 = std::max(columnOf(xmin, w), 0), c1 = std::min(columnOf(xmax, w), GRID_COLUMNS - 1);
    const int32_t r0 = std::max(rowOf(ymin, h), 0), r1 = std::min(rowOf(ymax, h), GRID_ROWS - 1);
    float bestSquared = FLT_MAX;
    const Feature3D* best = nullptr;
    bool haveRay = false;
    Vector3d ray(0.f, 0.f, 0.f);
    for (int32_t c = c0; c <= c1; ++c) {
        for (int32_t row = r0; row <= r1; ++row) {
            for (const GridNode& node : cells[size_t(row * GRID_COLUMNS + c)]) {
                const Feature3D& f = *node.feature;
                if (f.polarity != q.polarity) continue;
                const float dx = q.x - node.x, dy = q.y - node.y;
                const float d2 = dx * dx + dy * dy;
                // In this form a NaN distance is rejected as well.
                if (!(limit > d2)) continue;
                if (f.hasNormal) {
                    if (!haveRay) {
                        // The ray is computed once per query, and only if a candidate has a
                        // normal. A zero ray gives cosine 0, which rejects every candidate with a
                        // normal.
                        if (!pixelToRay(ray, q.x, q.y, pose)) ray = Vector3d(0.f, 0.f, 0.f);
                        haveRay = true;
                    }
                    const Vector3d n = f.getNormal();
                    if (!(ray.x * n.x + ray.y * n.y + ray.z * n.z > MIN_VIEW_COSINE)) continue;
                }
                // Descriptors of another type have another length.
                if (!f.descriptor || f.getDescriptorType() != q.getDescriptorType()) continue;
                const int32_t dist =
                    descriptorDistance(f.descriptor->data(), q.descriptor->data(), INT_MAX, DM_SSD, f.getDescriptorType());
                // A negative distance marks descriptors that cannot be compared.
                if (dist < 0 || dist > bestDistance) continue;
                // The smaller descriptor distance wins, and on a tie the nearer projection: of two
                // candidates at distance 40, one 4 squared pixels away beats one at 9.
                if (dist < bestDistance || d2 < bestSquared) {
                    bestDistance = dist;
                    bestSquared = d2;
                    best = &f;
                }
            }
        }
    }
    return best;
}

}  // namespace tracking
}  // namespace trelvo
