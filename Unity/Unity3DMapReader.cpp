/*
 * Extracts the 3D points of a map archive into a caller's float array. The archive is mounted, the
 * first entry with a known extension is chosen, and that extension decides between the feature-map
 * and the SLAM reader. Both readers filter by level and pack the points as consecutive x, y, z
 * triples. Failures are logged and give 0, the same result as a map without matching points.
 */
#include "Unity/Unity3DMapReader.h"

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "Tracking/SLAM/Map/SLAMSerializer.h"
#include "Unity/UnityExports.h"
#include "engine/io/IFileList.h"

#include <cstring>
#include <memory>
#include <string>

namespace trelvo {
namespace unity {

namespace {

const char* const kNotLargeEnough =
    "Array not large enough to take %d features, only %u reserved. Not showing all features.";

// Copies the text into a string, so the result outlives the local path; a null text becomes an
// empty extension that matches no map type.
std::string extension(const Path& name)
{
    const Path ext = name.getFileExtension();
    const char* text = ext.asUTF8();
    return text ? text : "";
}

// maxPoints counts points, not floats, so the array needs room for 3 * maxPoints values. Skipped
// features do not advance written, which leaves no gaps: the second accepted point lands at
// indices 3 to 5.
int readFeatureMap(const Path& member, float* points, unsigned int maxPoints, int maxLevel)
{
    RefCountedPtr<IFileReader> reader = createArchiveFileReader(member);
    if (!reader || !reader->isOpen()) {
        trelvo::logError("Couldn't read file from archive (%s)", member.asStringForLogging());
        return 0;
    }
    tracking::UniqueFeatureContainer<tracking::Feature3D> features(3, 1);
    reader->seek(0, false);
    if (tracking::loadFeatureMap3D(features, reader) == 0) {
        trelvo::logError("Failed to read 3D features");
        return 0;
    }
    const int n = features.size();
    if (n < 1) {
        trelvo::logError("Failed to read 3D features: No features read from the file");
        return 0;
    }
    if (maxPoints < static_cast<unsigned int>(n))
        trelvo::logWarning(kNotLargeEnough, n, maxPoints);
    unsigned int written = 0;
    for (auto it = features.begin(); it != features.end() && written < maxPoints; ++it) {
        const tracking::Feature3D& f = it->second;
        if (f.level > maxLevel)
            continue;
        points[3 * written] = f.x;
        points[3 * written + 1] = f.y;
        points[3 * written + 2] = f.z;
        ++written;
    }
    return static_cast<int>(written);
}

// The three maps are bound to the graph inside map, so they are declared after it and destroyed
// before it. A failed load does not return early, because descriptors read up to that point still
// have to be deleted at the end.
int readSLAMMap(const Path& member, float* points, unsigned int maxPoints, int maxLevel)
{
    tracking::SLAMRawMap map;
    std::vector<tracking::SLAMRawMap::KeyframeRecord> keyframes;
    tracking::SLAMSerializer::DescriptorMap descriptors{map.graph().graph(), nullptr};
    tracking::SLAMSerializer::FixedReferenceMap fixedReferences{map.graph().graph(), false};
    tracking::SLAMSerializer::FixedFrameMap fixedFrames{map.graph().graph(), false};
    bool loaded;
    {
        tracking::SLAMSerializer serializer;
        serializer.setPath(member);
        loaded = serializer.deserialize(map.sharedGraph(), keyframes, descriptors, fixedReferences, fixedFrames);
    }
    const tracking::ObservationGraph& g = map.graph();
    unsigned int written = 0;
    if (!loaded) {
        trelvo::logError("Failed to deserialize SLAM file %s", member.asStringForLogging());
    } else {
        const int total = g.getNumberOfReferences();
        for (int r = g.firstReference(); r != -1; r = g.nextReference(r)) {
            if (!g.isReferenceEnabled(r))
                continue;
            const int observation = g.firstObservationOf(r);
            // A reference without an observation has no level to compare, so it is left out;
            // otherwise its first observation alone decides the level.
            if (observation == -1)
                continue;
            // Tested before writing, so a full array ends the walk with a single warning, raised
            // only when another enabled, observed reference turns up.
            if (written >= maxPoints) {
                trelvo::logWarning(kNotLargeEnough, total, maxPoints);
                break;
            }
            if (g.getObservationLevel(observation) > maxLevel)
                continue;
            const tracking::ObservationGraph::Position& p = g.getReferencePosition(r);
            points[3 * written] = static_cast<float>(p.x());
            points[3 * written + 1] = static_cast<float>(p.y());
            points[3 * written + 2] = static_cast<float>(p.z());
            ++written;
        }
    }
    // This function owns the descriptors. The walk includes disabled references too, and the null
    // default set above makes delete a no-op where none was loaded. It must run while the graph
    // still exists.
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
        delete descriptors[r];
    return static_cast<int>(written);
}

}  // namespace

int read3DMapPoints(const char* path, float* points, unsigned int maxPoints, int maxLevel)
{
    if (!points || !path)
        return 0;
    const Path archive = Path::fromUTF8(path);
    const vela::io::IFileList* list = mountArchive(archive);
    if (!list) {
        trelvo::logError("Failed to open 3D map file %s", archive.asStringForLogging());
        // Unmounting is done on this path as well, so each exit after mountArchive is paired with
        // an unmount.
        unmountArchive(archive);
        return 0;
    }
    Path chosen;
    for (unsigned int i = 0; i < list->getFileCount(); ++i) {
        if (list->isDirectory(i))
            continue;
        const Path name = Path::fromFSEncoding(list->getFullFileName(i).c_str());
        const std::string ext = extension(name);
        // The comparison is case-sensitive and expects the extension without its dot.
        if (ext != "f3b" && ext != "slam")
            continue;
        // The first match in list order wins: with a.f3b before b.slam, a.f3b is read and the
        // second match only triggers the warning.
        if (!chosen.empty()) {
            trelvo::logWarning("Archive contains more than one file with 3D features, choosing %s",
                               chosen.asStringForLogging());
            break;
        }
        chosen = name;
    }
    if (chosen.empty()) {
        trelvo::logError("Couldn't find any file with 3D features in archive %s", archive.asStringForLogging());
        unmountArchive(archive);
        return 0;
    }
    const Path member = archive.join(chosen);
    const int count = extension(chosen) == "f3b" ? readFeatureMap(member, points, maxPoints, maxLevel)
                                                 : readSLAMMap(member, points, maxPoints, maxLevel);
    // Comes after the read, because the member path leads into the mounted archive.
    unmountArchive(archive);
    return count;
}

}  // namespace unity
}  // namespace trelvo

// Passes 0 as the highest level, so points from levels above 0 are left out.
int get3DPointsFrom3DmapInternal(const char* path, float* points, unsigned int maxPoints)
{
    return trelvo::unity::read3DMapPoints(path, points, maxPoints, 0);
}
