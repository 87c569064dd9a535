/*
 * Keeps the list of pairs between tracked image features and 3D map features that the navigation
 * tracker works on. match appends pairs found by descriptor and then thins the list, refresh
 * brings the stored positions up to date or drops pairs, and collectUntrackedFeatures returns the
 * tracked features that have no pair yet. The pairs hold copies of the coordinates, so after
 * either feature map changes they are stale until refresh runs.
 */
#include <map>

#include "Tracking/Features/DescriptorMatching.h"
#include "Tracking/SLAM/PointTracking/SLAMNavigationTracker.h"

namespace trelvo {
namespace tracking {

namespace {

void matchDescriptors(DescriptorMatches& result, const DescriptorList& map, const DescriptorList& image)
{
    // The caller reuses one result for both polarity groups; without the clear, an empty group
    // would be paired with the indices of the group before it.
    result.clear();
    if (map.empty() || image.empty())
        return;
    // The first image descriptor picks the distance for the whole call, so both lists must hold
    // descriptors of one type.
    if (image.front()->getType() == 4)
        matchDescriptorsHamming(result, map, image);
    else
        matchDescriptorsSad(result, map, image);
}

}  // namespace

SLAMNavigationTracker::CorrespondenceSet::CorrespondenceSet() = default;

SLAMNavigationTracker::CorrespondenceSet::~CorrespondenceSet() = default;

void SLAMNavigationTracker::CorrespondenceSet::addCorrespondence(const Feature2D& feature,
                                                                 const TrackedFeatureID& featureId,
                                                                 const Feature3D& mapFeature,
                                                                 const MapFeatureID& mapFeatureId, float weight)
{
    list.emplace_back(mapFeature.x, mapFeature.y, mapFeature.z, feature.x, feature.y, feature.level, weight,
                      featureId, mapFeatureId);
}

// A pair survives only while both its tracked feature and its map feature still exist. Positions
// are rewritten from the two maps; the weight from matching stays, and so does the order of the
// pairs.
void SLAMNavigationTracker::CorrespondenceSet::refresh(const TrackedFeatureMap& tracked, const FeatureMap3D& map)
{
    List kept;
    kept.reserve(list.size());
    for (TrackedCorrespondence& c : list) {
        auto f = tracked.find(c.getTrackedPointID());
        if (f == tracked.end())
            continue;
        auto m = map.find(c.getFeatureID());
        if (m == map.end())
            continue;
        c.setPoint(m->second.x, m->second.y, m->second.z);
        c.setImagePoint(f->second.x, f->second.y);
        kept.push_back(c);
    }
    list.swap(kept);
}

// The returned pointers refer to entries of tracked and must not outlive them. keys is appended
// to, not cleared: pass it empty if keys[i] is to belong to result[i].
std::vector<const Feature2D*> SLAMNavigationTracker::CorrespondenceSet::collectUntrackedFeatures(
    const TrackedFeatureMap& tracked, std::vector<TrackedFeatureID>& keys) const
{
    TrackedFeatureIDs matched;
    for (const TrackedCorrespondence& c : list)
        matched.insert(c.getTrackedPointID());
    std::vector<const Feature2D*> result;
    for (const auto& entry : tracked) {
        if (matched.count(entry.first))
            continue;
        result.push_back(&entry.second);
        keys.push_back(entry.first);
    }
    return result;
}

void SLAMNavigationTracker::CorrespondenceSet::match(const TrackedFeatureMap& tracked, const FeatureMap3D& map)
{
    // Group by polarity: index 1 the features whose flag is set.
    DescriptorList imageDescriptors[2];
    // Runs parallel to the descriptor list: entry i of both belongs to the same feature. Features
    // without a descriptor are left out of both, or the match indices would point at the wrong
    // feature.
    std::vector<std::pair<TrackedFeatureID, const Feature2D*>> imageFeatures[2];
    DescriptorList mapDescriptors[2];
    std::vector<std::pair<MapFeatureID, const Feature3D*>> mapFeatures[2];
    for (const auto& entry : tracked) {
        if (!entry.second.descriptor)
            continue;
        const int g = entry.second.polarity ? 1 : 0;
        imageDescriptors[g].push_back(entry.second.descriptor);
        imageFeatures[g].emplace_back(entry.first, &entry.second);
    }
    for (const auto& entry : map) {
        if (!entry.second.descriptor)
            continue;
        const int g = entry.second.polarity ? 1 : 0;
        mapDescriptors[g].push_back(entry.second.descriptor);
        mapFeatures[g].emplace_back(entry.first, &entry.second);
    }
    DescriptorMatches matches;
    for (int g = 1; g >= 0; --g) {
        matchDescriptors(matches, mapDescriptors[g], imageDescriptors[g]);
        for (const DescriptorMatch& m : matches) {
            const auto& image = imageFeatures[g][static_cast<size_t>(m.secondIndex)];
            const auto& mapped = mapFeatures[g][static_cast<size_t>(m.firstIndex)];
            // The map list was passed first, so firstIndex is a map feature and secondIndex an
            // image feature. The ratio becomes the weight, and a smaller weight is a better match.
            addCorrespondence(*image.second, image.first, *mapped.second, mapped.first, m.ratio);
        }
    }

    // Only the best match of every tracked and every map feature stays.
    std::map<TrackedFeatureID, float> best2D;
    std::map<MapFeatureID, float> best3D;
    // Runs over the whole list, so pairs from before this call compete with the new ones. emplace
    // leaves an existing entry alone, hence the explicit lowering to the smaller weight.
    for (const TrackedCorrespondence& c : list) {
        auto a = best2D.emplace(c.getTrackedPointID(), c.getWeight());
        if (!a.second && c.getWeight() < a.first->second)
            a.first->second = c.getWeight();
        auto b = best3D.emplace(c.getFeatureID(), c.getWeight());
        if (!b.second && c.getWeight() < b.first->second)
            b.first->second = c.getWeight();
    }
    // The minima are fixed before anything is erased. With A-x 0.3, A-y 0.5 and B-y 0.6, A-y loses
    // to A-x and B-y loses to A-y, so only A-x stays. The comparison must be strict, as a best
    // pair equals its own minimum; pairs of equal weight therefore both stay.
    eraseIf([&](const TrackedCorrespondence& c) {
        return c.getWeight() > best2D[c.getTrackedPointID()] || c.getWeight() > best3D[c.getFeatureID()];
    });
}

}  // namespace tracking
}  // namespace trelvo
