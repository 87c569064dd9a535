/*
 * Applies a similarity to a map on disk: coordinates are scaled first and then mapped by the 4x4
 * offset. The feature map and the SLAM map have separate entry points that share no state. Both
 * load the whole map into memory, transform it there and save it to the path it came from. A
 * failed load returns false before anything is written.
 */
#include "Tracking/Calibration/MapSimilarityRewrite.h"

#include <memory>
#include <vector>

#include <Eigen/Dense>

#include <trelvo/Rotation.h>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Map/FeatureMapSaving.h"
#include "Tracking/SLAM/Map/SLAMSerializer.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"

namespace trelvo {
namespace tracking {

namespace {

bool readFeatureMap(const Path& path, std::unique_ptr<UniqueFeatureContainer<Feature3D>>& map)
{
    int version = 0;
    int descriptorType = 0;
    bool isPlanar = false;
    // The container needs the descriptor type at construction, so the header is read ahead through
    // a reader of its own; the load below opens a second one to start again from the beginning.
    readFeatureMapHeader(createArchiveFileReader(path), version, descriptorType, isPlanar);
    // A type still at its initial 0 counts as unreadable.
    if (descriptorType == 0 || isPlanar)
        return false;
    map.reset(new UniqueFeatureContainer<Feature3D>(descriptorType, 0));
    return loadFeatureMap3D(*map, createArchiveFileReader(path)) != 0;
}

}  // namespace

bool transformFeatureMapFile(const Path& path, const math::FMatrix& offset, float scale)
{
    std::unique_ptr<UniqueFeatureContainer<Feature3D>> map;
    if (!readFeatureMap(path, map)) {
        logError("The feature map '%s' could not be read; it is left as it is", path.asStringForLogging());
        return false;
    }
    Rotation rotation;
    rotation.setFromModelviewMatrix(offset.data);
    for (auto& entry : map->features) {
        Feature3D& f = entry.second;
        // Scaling comes before the offset: with scale 2 and a pure translation of 10 along x, x =
        // 1 becomes 12, not 22.
        const float p[3] = {scale * f.x, scale * f.y, scale * f.z};
        float q[3];
        for (int r = 0; r < 3; ++r)
            q[r] = offset(r, 0) * p[0] + offset(r, 1) * p[1] + offset(r, 2) * p[2] + offset(r, 3);
        f.x = q[0];
        f.y = q[1];
        f.z = q[2];
        // A feature without a viewing direction keeps none.
        f.normal = rotation.rotatePoint(f.normal);
    }
    if (!saveFeatureMapFile(path, *map)) {
        logError("Error map could not be saved to file");
        return false;
    }
    return true;
}

bool transformSlamMapFile(const Path& path, const Path& baseFolder, const math::FMatrix& offset, float scale)
{
    ObservationGraph graph;
    SharedObservationGraph shared(graph);
    SLAMSerializer::KeyframeRecords keyframes;
    SLAMSerializer::DescriptorMap descriptors(graph.graph(), nullptr);
    SLAMSerializer::FixedReferenceMap fixedReferences(graph.graph(), false);
    SLAMSerializer::FixedFrameMap fixedFrames(graph.graph(), false);

    SLAMSerializer reader;
    reader.setPath(path);
    reader.setReadPath(baseFolder);
    const bool read = reader.deserialize(shared, keyframes, descriptors, fixedReferences, fixedFrames);
    // The descriptor records a load made belong to the caller.
    std::vector<std::unique_ptr<SignedDescriptor>> owned;
    // Ownership is taken before the result is checked, so a failed load frees its records too.
    // They live until the function returns, after the writer has used them.
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r))
        if (descriptors[r])
            owned.emplace_back(descriptors[r]);
    if (!read) {
        logError("The SLAM map '%s' could not be read; it is left as it is", path.asStringForLogging());
        return false;
    }

    const Eigen::Matrix4d M = offset.toEigen().cast<double>();
    const Eigen::Matrix4d inverseM = M.inverse();
    // A frame pose maps map coordinates to camera coordinates. [R | s t] M^-1 applied to a moved
    // point M (s p) gives s (R p + t), so projections stay the same. With R = I, t.z = 1, p.z = 1,
    // s = 2 and M shifting z by 5, the point moves to 7, the pose's z to -3, and the depth goes
    // from 2 to 4.
    for (int f = graph.firstFrame(); f != -1; f = graph.nextFrame(f)) {
        ObservationGraph::Pose& pose = graph.framePose(f);
        Eigen::Matrix4d scaled = pose;
        scaled.topRightCorner<3, 1>() *= static_cast<double>(scale);
        pose = scaled * inverseM;
    }
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
        ObservationGraph::Position& position = graph.referencePosition(r);
        const Eigen::Vector4d p(scale * position.x(), scale * position.y(), scale * position.z(), 1.0);
        position = (M * p).head<3>();
    }

    SLAMSerializer writer;
    writer.setPath(path);
    writer.setReadPath(baseFolder);
    if (!writer.serialize(shared, keyframes, descriptors, fixedReferences, fixedFrames)) {
        logError("Error map could not be saved to file");
        return false;
    }
    return true;
}

}  // namespace tracking
}  // namespace trelvo
