// The square-marker engine: rejected quads, marker keys shared by ID and
// picture markers, and poses from several prints of one marker.
#include "Tracking/Markers/MarkerCodeMasks.h"
#include "Tracking/Markers/SquareMarkerTracking.h"
#include "tests/support/MarkerCodes.h"
#include "tests/support/MarkerFrameRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

// One rendered frame in the two forms identifyQuad takes; both images have the same size and row
// order, so one quad's coordinates fit either.
struct Images {
    graphics::Image grey;    // bottom-up, as the sensor's binary image rows
    graphics::Image binary;
};

// Renders the scene, converts it to grey, then thresholds the grey copy, so both images come from
// the same pixels.
Images images(const ts::MarkerScene& scene)
{
    Images im;
    const graphics::Image frame = scene.render(ts::RenderOptions());
    im.grey.convertToGray(frame, true);
    im.binary = graphics::Image(frame.getWidth(), frame.getHeight(), common::ECF_GRAY8);
    // The binary image holds 0 or 1, not 0 or 255: a grey value of 120 gives 0 and 121 gives 1.
    // Each image is indexed with its own stride, since row padding may differ.
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
            im.binary.getData()[y * im.binary.getStride() + x] = im.grey.getData()[y * im.grey.getStride() + x] > 120;
    return im;
}

// The marker's true outer corners as a quad of this system's orientation.
graphics::Quad outerQuad(const ts::MarkerScene& scene, int marker)
{
    graphics::Quad q;
    for (const ts::ImagePoint& p : scene.outerCorners(marker))
        q.push_back({p.x, p.y});
    return q;
}

// A square marker with no reference image or template, so its key is matched as an ID pattern.
MarkerDefinition idMarker(int id, float size)
{
    MarkerDefinition d;
    d.key = id;
    d.sizeFromSizeElement = true;
    d.widthMM = d.heightMM = size;
    return d;
}

}  // namespace

TEST(SquareMarkerEngine, RejectsNonFiniteSmallAndDegenerateQuads)
{
    ts::MarkerScene scene(320, 240, 400.0f);
    scene.addIdMarker(ts::idMarkerCells(8, ID_MARKER_MASK), 60.0f, ts::facingPose(250.0f, 0.0f, 0.0f, 0.0f));
    const Images im = images(scene);
    SquareMarkerTracking engine;
    engine.setCamera(scene.camera());
    engine.setMarkers({idMarker(8, 60.0f)});
    engine.beginFrame();
    // A valid quad goes first, so the bad quads below meet an engine that already holds results
    // from a success and could wrongly reuse them.
    const graphics::Quad good = outerQuad(scene, 0);
    ASSERT_TRUE(engine.identifyQuad(good, im.grey, im.binary));
    ASSERT_EQ(4u, engine.outerCornerList().size());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each entry breaks one condition and keeps the rest plausible. In the small square the sides
    // are 9, so a squared diagonal is 81 + 81 = 162. The last two cover repeated corners and a
    // quad with no corners at all.
    const graphics::Quad rejected[] = {
        {{nan, 10}, good[1], good[2], good[3]},
        {good[0], good[1], {inf, 5}, good[3]},
        // Squared diagonals 162 (< 196).
        {{100, 100}, {100, 109}, {109, 109}, {109, 100}},
        // Three corners on one line: no homography, and never the previous quad's.
        {good[0], {0.5f * (good[0].x + good[2].x), 0.5f * (good[0].y + good[2].y)}, good[2], good[3]},
        {good[0], good[0], good[2], good[2]},
        {},
    };
    for (const graphics::Quad& q : rejected)
        EXPECT_FALSE(engine.identifyQuad(q, im.grey, im.binary));
    // Still the four corners of the good quad: there was no new beginFrame, so a rejected quad
    // that left its corners behind would raise the count.
    EXPECT_EQ(4u, engine.outerCornerList().size());
    EXPECT_TRUE(engine.innerCornerList().empty());
}

TEST(SquareMarkerEngine, AKeyWithAReferenceImageIsOnlyAPictureMarker)
{
    const graphics::Image picture = ts::makeTestPicture(64, 64, 31);
    graphics::Image bottomUp;
    bottomUp.convertToGray(picture, true);
    MarkerDefinition both;
    both.key = 4;
    both.sizeFromSizeElement = true;
    both.widthMM = both.heightMM = 60.0f;
    both.referenceImageText = "embedded";
    // The definition takes ownership of the prepared template through reset.
    both.markerTemplate.reset(prepareMarkerTemplate(bottomUp, 0.6f, false, 120));
    SquareMarkerTracking engine;

    ts::MarkerScene idScene(320, 240, 400.0f);
    idScene.addIdMarker(ts::idMarkerCells(4, ID_MARKER_MASK), 60.0f, ts::facingPose(250.0f, 0.0f, 0.0f, 15.0f));
    ts::MarkerScene pictureScene(320, 240, 400.0f);
    pictureScene.addPictureMarker(picture, 60.0f, ts::facingPose(250.0f, 0.0f, 0.0f, 15.0f));
    // One camera serves both scenes because they are built with identical arguments.
    engine.setCamera(idScene.camera());
    engine.setMarkers({both});

    const Images idImages = images(idScene);
    // The printed ID pattern carries the same key, 4, yet must be refused because the definition
    // has a reference image.
    engine.beginFrame();
    EXPECT_FALSE(engine.identifyQuad(outerQuad(idScene, 0), idImages.grey, idImages.binary));

    const Images pictureImages = images(pictureScene);
    // A new pass, so the four corners counted below can only come from the picture marker.
    engine.beginFrame();
    ASSERT_TRUE(engine.identifyQuad(outerQuad(pictureScene, 0), pictureImages.grey, pictureImages.binary));
    ASSERT_EQ(4u, engine.outerCornerList().size());
    EXPECT_EQ(4, engine.outerCornerList()[0].key);
    // Recorded in model-corner order: corner k of the list lies at the true corner k.
    const std::array<ts::ImagePoint, 4> truth = pictureScene.outerCorners(0);
    // A match turned by a quarter would also give four corners and the right key; only this
    // comparison by index catches it.
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(truth[k].x, engine.outerCornerList()[k].imageX, 0.01f);
        EXPECT_NEAR(truth[k].y, engine.outerCornerList()[k].imageY, 0.01f);
    }
    math::FMatrix pose;
    ASSERT_TRUE(engine.estimatePose(4, 60.0f, 60.0f, pose));
    // Element (2, 3) is the z translation. The marker is placed at 250, and the camera looks along
    // negative z, so -250 is expected.
    EXPECT_NEAR(-250.0f, pose(2, 3), 2.0f);
}

TEST(SquareMarkerEngine, TwoPrintsOfOneIdUseTheFirstOuterQuadAndItsInnerQuad)
{
    ts::MarkerScene scene(640, 480, 600.0f);
    // The prints differ clearly in position and rotation, so a pose taken from the second print,
    // or blended from both, would miss the tolerances below.
    const ts::MarkerPose left = ts::facingPose(500.0f, -80.0f, 0.0f, 10.0f, 20.0f);
    const ts::MarkerPose right = ts::facingPose(600.0f, 90.0f, 20.0f, -40.0f, 0.0f, 25.0f);
    scene.addIdMarker(ts::idMarkerCells(12, ID_MARKER_MASK), 60.0f, left);
    scene.addIdMarker(ts::idMarkerCells(12, ID_MARKER_MASK), 60.0f, right);
    const Images im = images(scene);
    SquareMarkerTracking engine;
    engine.setCamera(scene.camera());
    engine.setMarkers({idMarker(12, 60.0f)});
    engine.beginFrame();
    // Outer quads of both prints, then the inner quad of the first.
    ASSERT_TRUE(engine.identifyQuad(outerQuad(scene, 0), im.grey, im.binary));
    ASSERT_TRUE(engine.identifyQuad(outerQuad(scene, 1), im.grey, im.binary));
    graphics::Quad inner;
    const float s = 1.0f / 3.0f;
    // The points run (-s, -s), (-s, s), (s, s), (s, -s), around the square, so neighbours in the
    // quad are neighbouring corners. Projecting them through print 0 gives the inner quad that
    // print's perspective.
    const float mx[4] = {-s, -s, s, s}, my[4] = {-s, s, s, -s};
    for (int k = 0; k < 4; ++k) {
        const ts::ImagePoint p = scene.project(0, mx[k], my[k]);
        inner.push_back({p.x, p.y});
    }
    // The caller does not say which kind of quad this is; the engine sorts it out, and the counts
    // below show it: 2 x 4 outer corners and 4 inner ones.
    ASSERT_TRUE(engine.identifyQuad(inner, im.grey, im.binary));
    EXPECT_EQ(8u, engine.outerCornerList().size());
    EXPECT_EQ(4u, engine.innerCornerList().size());
    EXPECT_EQ(0.0f, engine.markerArea(12));  // two outer quads in the pass
    math::FMatrix pose;
    ASSERT_TRUE(engine.estimatePose(12, 60.0f, 60.0f, pose));
    // Column 3 of the pose is the translation and columns 0 to 2 the rotation. The expected
    // rotation is a flat row-major array, so row 1, column 2 is R[5].
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(left.t[r], pose(r, 3), 3.0f);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(left.R[3 * r + c], pose(r, c), 0.02f);
    }
    // No pose for a key without observations.
    EXPECT_FALSE(engine.estimatePose(13, 60.0f, 60.0f, pose));
}
