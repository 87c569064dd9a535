/*
 * Exports a SLAM map's keyframes as image files and, optionally, as a Wavefront OBJ/MTL scene with
 * one textured quad per keyframe. One read lock on the map spans both passes, so images and scene
 * describe the same state. The scene refers to the images by name only, and both passes build that
 * name with keyframeFileName from the record's position in the map's list. Each quad is made by
 * casting rays through the image corners, scaling them and moving them into world coordinates with
 * the inverse frame pose.
 */
#include "Tracking/SLAM/Map/KeyframeExporter.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include <Eigen/Dense>

#include "Common/Camera/MobileCamera.h"
#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Images/ImageGeometry.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"

namespace trelvo {
namespace tracking {

const char KEYFRAME_IMAGE_EXTENSION[] = ".png";

namespace {

// The path without the extension of its file name; a name without one
// keeps the path as it is (a folder path stays a folder).
Path baseOf(const Path& path)
{
    // Only the file name is searched for a dot, so a folder such as "run.1/map" is not cut at the
    // dot in its directory part.
    const std::string name = path.getFileNameWithoutDirectory().asUTF8();
    if (name.find('.') == std::string::npos)
        return path;
    return path.withoutDotAndExtension();
}

std::string fiveDigits(int k)
{
    char text[16];
    std::snprintf(text, sizeof text, "%05d", k);
    return text;
}

bool writeAll(const Path& name, const std::string& first, const std::string& second)
{
    RefCountedPtr<IFileWriter> writer = createSimpleFileWriter(name);
    if (!writer || !writer->isOpen())
        return false;
    writer->write(first);
    writer->write(second);
    return true;
}

// The keyframe records that can be exported, with their position in the map's list.
struct ExportedKeyframe {
    // Position in the full record list, not among the exported ones. Names stay in step with the
    // saved images when records are skipped.
    int index;
    SLAMRawMap::KeyframeRecord record;
    int frame;
};

}  // namespace

// By default all quads share one scene file, are one-sided and lie at a fixed scale of 100 along
// their corner rays.
KeyframeExporter::KeyframeExporter(const Path& exportPath)
    : path(exportPath),
      exportScene(true),
      quadDistance(100.0f),
      flatQuads(false),
      scaleToOriginDepth(false),
      twoSided(false),
      opacity(0.7f),
      reflectance(0.8f),
      filePerKeyframe(false)
{
}

KeyframeExporter::~KeyframeExporter() = default;

Path KeyframeExporter::keyframeFileName(const Path& basePath, double counter, const char* suffix)
{
    // The counter is a double because of the %f conversion, which prints six decimals: 3 becomes
    // "_KF_3.000000" followed by the suffix. Group and material names use fiveDigits instead,
    // giving "00003".
    return baseOf(basePath).withSuffixUTF8Format("_KF_%05f%s", counter, suffix);
}

void KeyframeExporter::exportKeyframes(SLAMRawMap& map)
{
    // Must live to the end of the method, as both passes read records and the scene also reads
    // frame poses.
    SharedObservationGraph::ReadHandle lock = map.lockForReading();
    saveKeyframeImages(map);
    if (exportScene)
        writeKeyframeScene(map);
}

void KeyframeExporter::saveKeyframeImages(SLAMRawMap& map)
{
    const std::vector<SLAMRawMap::KeyframeRecord> records = map.getKeyframeRecords();
    // The pictures come first: their folder is made for them as for the scene.
    Path folder;
    // The extension is stripped first so that the folder is derived from the same base as the file
    // names. Without records no folder is created.
    if (!records.empty() && baseOf(path).getBasePath(folder))
        common::createFolder(folder, true);
    for (std::size_t k = 0; k < records.size(); ++k) {
        // A record may lack a pyramid or its level 0. It is logged and skipped, and later records
        // keep their numbers.
        const graphics::const_Image* level = records[k].pyramid ? records[k].pyramid->getLevel(0) : nullptr;
        if (!level) {
            logError("keyframe record %d has no picture; not exported", static_cast<int>(k));
            continue;
        }
        const Path name = keyframeFileName(path, static_cast<double>(k), KEYFRAME_IMAGE_EXTENSION);
        graphics::Image copy(level->getData(), level->getWidth(), level->getHeight(), level->getStride(),
                             level->getColorFormat(), level->getPlanePaddingOffset());
        // The origin flag is carried over by hand because the constructor call above does not
        // receive it.
        copy.setOriginIsUpperLeft(level->isOriginUpperLeft());
        graphics::flipVertically(copy);
        if (!ImageIO::saveImage(copy, name))
            logError("unable to save keyframe to image file '%s'", name.asUTF8());
    }
}

void KeyframeExporter::writeKeyframeScene(SLAMRawMap& map)
{
    const ObservationGraph& graph = map.graph();
    const std::vector<SLAMRawMap::KeyframeRecord> records = map.getKeyframeRecords();
    std::vector<ExportedKeyframe> keyframes;
    // Filtering in a separate pass lets the main loop recognise the first and last exported
    // keyframe by position. If records were skipped inside that loop, the file header or the final
    // write could be missed.
    for (std::size_t k = 0; k < records.size(); ++k) {
        const int frame = graph.findFrameIndex(records[k].id);
        if (!records[k].pyramid || !records[k].pyramid->getLevel(0) || frame == -1) {
            logError("keyframe record %d has no %s; left out of the scene", static_cast<int>(k),
                     frame == -1 ? "frame in the map" : "picture");
            continue;
        }
        keyframes.push_back(ExportedKeyframe{static_cast<int>(k), records[k], frame});
    }

    // Vertices, faces and materials are collected separately: faces are written after all vertices
    // of a file, and materials go to a file of their own.
    std::ostringstream V;
    std::ostringstream G;
    std::ostringstream M;
    Path objName;
    Path mtlName;
    int j = 0;
    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        const int k = keyframes[i].index;
        const double counter = static_cast<double>(k);
        // Starts a new output file: once for a shared scene, or for each keyframe when
        // filePerKeyframe is set.
        if (i == 0 || filePerKeyframe) {
            if (filePerKeyframe) {
                objName = keyframeFileName(path, counter, ".obj");
                mtlName = keyframeFileName(path, counter, ".mtl");
            } else {
                objName = baseOf(path).withSuffixUTF8(".obj");
                mtlName = baseOf(path).withSuffixUTF8(".mtl");
            }
            V << "# exported by trelvoSDK\n"
              << "mtllib " << mtlName.getFileNameWithoutDirectory().asUTF8() << "\n"
              << "\n";
            M << "# exported by trelvoSDK\n";
            // OBJ indices count from the start of a file, so the quad counter restarts with it.
            j = 0;
        }
        // The directory is removed because the material refers to a picture lying beside it.
        const std::string imageName =
            keyframeFileName(path, counter, KEYFRAME_IMAGE_EXTENSION).getFileNameWithoutDirectory().asUTF8();

        const Eigen::Matrix4f P = graph.getFramePose(keyframes[i].frame).cast<float>();
        const graphics::const_Image* level = keyframes[i].record.pyramid->getLevel(0);
        const float w = static_cast<float>(level->getWidth());
        const float h = static_cast<float>(level->getHeight());
        MobileCamera camera;
        camera.setDefault();
        camera.setResolution(static_cast<uint32_t>(level->getWidth()), static_cast<uint32_t>(level->getHeight()));

        Eigen::Vector3f corners[4];
        // Corners are held row by row: top pair, then bottom pair. The vertex output below visits
        // them as 0, 1, 3, 2 to go around the outline; keeping this order would give a crossed
        // quad.
        const float points[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
        for (int c = 0; c < 4; ++c)
            camera.imageToRay(corners[c].data(), points[c][0], points[c][1]);
        Eigen::Vector3f axis;
        camera.imageToRay(axis.data(), camera.getCx(), camera.getCy());
        // Flattening is skipped when scaling to the origin's depth, because that scale divides by
        // the z that would be set to 0 here.
        if (flatQuads && !scaleToOriginDepth)
            for (Eigen::Vector3f& c : corners)
                c.z() = 0.0f;
        // P(2, 3) is the depth of the world origin in this camera. With the origin at depth 500
        // and a corner ray of z = 1, s is 500 and that corner lands at depth 500.
        const float s = scaleToOriginDepth ? P(2, 3) / corners[0].z() : quadDistance;
        for (Eigen::Vector3f& c : corners)
            c *= s;

        // The pose maps world to camera, so its inverse is applied: tinv is the camera centre in
        // world coordinates.
        const Eigen::Matrix3f Rinv = P.block<3, 3>(0, 0).inverse();
        const Eigen::Vector3f tinv = -Rinv * P.block<3, 1>(0, 3);
        Eigen::Vector3f q[4];
        for (int c = 0; c < 4; ++c)
            q[c] = Rinv * corners[c] + tinv;
        // The normal is a direction, so it is rotated without the translation. It points along the
        // ray through the principal point, away from the camera.
        const Eigen::Vector3f n = Rinv * axis;

        // Image corners (0, 0), (w, 0), (w, h), (0, h).
        for (int c : {0, 1, 3, 2})
            V << "v " << q[c].x() << " " << q[c].y() << " " << q[c].z() << "\n";
        // Texture corners follow the vertex order, so image corner (0, 0) gets (0, 0) and (w, h)
        // gets (1, 1).
        V << "vt 0 0 0\n"
          << "vt 1 0 0\n"
          << "vt 1 1 0\n"
          << "vt 0 1 0\n";
        V << "vn " << n.x() << " " << n.y() << " " << n.z() << "\n";
        if (twoSided)
            V << "vn " << -n.x() << " " << -n.y() << " " << -n.z() << "\n";
        V << "\n";

        // OBJ indices start at 1, and a two-sided quad uses two normals. For j = 2 the vertices
        // are 9 to 12, the front normal is 5 and the back normal 6; one-sided, the normal is 3.
        const int front = twoSided ? 2 * j + 1 : j + 1;
        const int back = 2 * j + 2;
        const int v0 = 4 * j;
        G << "g Keyframes KF_" << fiveDigits(k) << "\n"
          << "usemtl KFTexture_" << fiveDigits(k) << "\n"
          << "s 1\n";
        G << "f";
        for (int c = 1; c <= 4; ++c)
            G << " " << v0 + c << "/" << v0 + c << "/" << front;
        G << "\n";
        if (twoSided) {
            // Pairs of vertex and texture index. The vertices run 2, 1, 4, 3 to reverse the
            // winding, while the texture still runs 1 to 4, so the picture is not mirrored when
            // seen from behind.
            const int order[4][2] = {{2, 1}, {1, 2}, {4, 3}, {3, 4}};
            G << "f";
            for (const auto& pair : order)
                G << " " << v0 + pair[0] << "/" << v0 + pair[1] << "/" << back;
            G << "\n";
        }
        G << "\n";

        const float r = reflectance;
        // The name must equal the one in the usemtl line above. With two sides the opacity is
        // halved, since both faces cover the same area: 0.7 becomes 0.35 for each.
        M << "newmtl KFTexture_" << fiveDigits(k) << "\n"
          << "    Ka " << r << " " << r << " " << r << "\n"
          << "    map_Ka " << imageName << "\n"
          << "    Kd " << r << " " << r << " " << r << "\n"
          << "    map_Kd " << imageName << "\n"
          << "    Ks 0 0 0\n"
          << "    Ns 10\n"
          << "    d " << (twoSided ? opacity * 0.5f : opacity) << "\n"
          << "    illum 2\n"
          << "    Ni 1\n"
          << "    Tf 1 1 1\n"
          << "\n";
        ++j;

        // A shared scene is written once, after the last quad; otherwise each keyframe is written
        // as soon as it is complete.
        if (i + 1 == keyframes.size() || filePerKeyframe) {
            if (!writeAll(objName, V.str(), G.str())) {
                logError("unable to write keyframe OBJ file '%s'", objName.asUTF8());
                // A failed write ends the scene export, leaving files from earlier keyframes in
                // place.
                return;
            }
            // Emptied so that the next keyframe's file does not repeat this one's geometry.
            V.str(std::string());
            G.str(std::string());
            if (!writeAll(mtlName, M.str(), std::string())) {
                logError("unable to write keyframe MTL file '%s'", mtlName.asUTF8());
                return;
            }
            M.str(std::string());
        }
    }
}

}  // namespace tracking
}  // namespace trelvo
