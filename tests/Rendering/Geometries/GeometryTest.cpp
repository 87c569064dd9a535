/*
 * Checks how a Geometry passes state to and from the scene node it wraps: setters are called on
 * the geometry, then the node's position, rotation, materials and ID are read directly and
 * compared with what the getters return. Small node and geometry subclasses stand in for real
 * scene content, so no scene manager or renderer is created. Nodes are reference counted, so a
 * test that makes one with new gives up its reference with drop, while geometries are held by
 * value or by unique_ptr. Per-frame behaviour is driven by calling update() by hand, and threads
 * are used where a call has to come from outside the renderer's thread.
 */
#include "Rendering/Geometries/Geometry.h"

#include "Common/System/Logging.h"

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/materials/SMaterial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trelvo {
namespace {

// A node with two materials and a unit box, outside any scene.
class MaterialNode : public vela::scene::ISceneNode {
public:
    explicit MaterialNode(vela::scene::ISceneNode* parent = nullptr) : ISceneNode(parent, nullptr, -1)
    {
        // Two materials, so that a test can see whether an option reached past the first one.
        materials.resize(2);
    }
    void render() override {}
    const vela::core::aabbox3df& getBoundingBox() const override { return box; }
    // Indexes without a range check, so a caller has to respect getMaterialCount(), which drops to
    // 0 once a test clears the vector.
    vela::video::SMaterial& getMaterial(vela::u32 i) override { return materials[i]; }
    vela::u32 getMaterialCount() const override { return static_cast<vela::u32>(materials.size()); }

    std::vector<vela::video::SMaterial> materials;
    // The extents differ per axis (1, 2 and 3), so a mixed-up axis shows in a bounding box check.
    vela::core::aabbox3df box{-1, -2, -3, 1, 2, 3};
};

// A geometry of the model type over a mesh of given buffer index counts.
class ModelGeometry : public Geometry {
public:
    // Only the number of indices matters here, so set_used sets the array's length and no index
    // values or vertices are filled in.
    ModelGeometry(vela::scene::ISceneNode* node, const std::vector<int>& indexCounts) : Geometry(nullptr, node)
    {
        for (int count : indexCounts) {
            auto* buffer = new vela::scene::SMeshBuffer();
            buffer->Indices.set_used(static_cast<vela::u32>(count));
            mesh.addMeshBuffer(buffer);
            // Gives up the reference that came with new; from here on the mesh is what keeps the
            // buffer alive.
            buffer->drop();
        }
    }
    EGEOMETRY_TYPE getType() const override { return EGEOMETRY_TYPE_3D; }

protected:
    const vela::scene::IAnimatedMesh* getModelMesh() const override { return &animated; }

private:
    // Has to be declared before animated, whose initializer takes its address. Members are
    // destroyed in reverse order, so animated also goes first.
    vela::scene::SMesh mesh;
    vela::scene::SAnimatedMesh animated{&mesh};
};

// Reports whatever type it is given, so a test can pick the branch Geometry takes for a type
// without building the class that normally has it.
class TypedGeometry : public Geometry {
public:
    TypedGeometry(vela::scene::ISceneNode* node, EGEOMETRY_TYPE type) : Geometry(nullptr, node), type(type) {}
    EGEOMETRY_TYPE getType() const override { return type; }
    EGEOMETRY_TYPE type;
};

// A plain geometry that draws its selection box on demand.
class BoxGeometry : public Geometry {
public:
    explicit BoxGeometry(vela::scene::ISceneNode* node) : Geometry(nullptr, node) {}
    using Geometry::drawSelectionBox;
};

// Gives each test a fresh node with a plain Geometry on it, and puts the global log level back
// afterwards, so that a test may change the level freely.
struct NodeFixture : public ::testing::Test {
    void SetUp() override
    {
        level = getLogLevel();
        node = new MaterialNode();
        geometry.reset(new Geometry(nullptr, node));
    }
    void TearDown() override
    {
        // The geometry goes first because it still refers to the node; the drop then gives up the
        // reference taken by new in SetUp.
        geometry.reset();
        node->drop();
        setGlobalLogLevel(level);
    }
    int level = 1;
    MaterialNode* node = nullptr;
    std::unique_ptr<Geometry> geometry;
};

// Compares per axis, so a failure names the component. The tolerance is absolute and leaves room
// for rounding on the way through quaternions and degrees.
void expectVec(const vela::core::vector3df& v, float x, float y, float z)
{
    EXPECT_NEAR(v.X, x, 1e-4f);
    EXPECT_NEAR(v.Y, y, 1e-4f);
    EXPECT_NEAR(v.Z, z, 1e-4f);
}

TEST_F(NodeFixture, ConstructionMarksTheNode)
{
    EXPECT_EQ(node->getID(), kPickableNodeID);
    EXPECT_EQ(node->getAutomaticCulling(), 1);
    // The node points back at the IGeometry base, whose address need not equal that of the
    // Geometry object, hence the cast before comparing.
    EXPECT_EQ(node->UserObject, static_cast<IGeometry*>(geometry.get()));
    EXPECT_EQ(geometry->getType(), EGEOMETRY_TYPE_GEOMETRY);
    EXPECT_EQ(geometry->getCoordinateSystemID(), 1);
    // Whether a node can be picked is carried by its ID, so turning picking off swaps the ID on
    // the node.
    geometry->setPickingEnabled(false);
    EXPECT_EQ(node->getID(), kUnpickableNodeID);
    EXPECT_FALSE(geometry->isPickingEnabled());
}

TEST_F(NodeFixture, TranslationsAreMirroredAndConcatenate)
{
    // The node's frame has x negated: (1, 2, 3) is stored as (-1, 2, 3), and the getter negates it
    // back. Passing true adds to the present translation, so the same call again gives (-2, 4, 6)
    // on the node.
    geometry->setTranslation(Vector3d(1, 2, 3));
    expectVec(node->getPosition(), -1, 2, 3);
    EXPECT_FLOAT_EQ(geometry->getTranslation().x, 1);
    geometry->setTranslation(Vector3d(1, 2, 3), true);
    expectVec(node->getPosition(), -2, 4, 6);
    EXPECT_FLOAT_EQ(geometry->getTranslation().z, 6);
    // Scales are not mirrored; concatenation multiplies per component.
    geometry->setScale(Vector3d(2, 3, 4));
    // On top of (2, 3, 4) this gives 2 * 2 = 4, 3 * 1 = 3 and 4 * 0.5 = 2.
    geometry->setScale(Vector3d(2, 1, 0.5f), true);
    expectVec(node->getScale(), 4, 3, 2);
    // The single-number form replaces the scale on all three axes; had it multiplied, x would read
    // 6.
    geometry->setScale(1.5f);
    expectVec(node->getScale(), 1.5f, 1.5f, 1.5f);
}

TEST_F(NodeFixture, RotationsAreMirroredIntoEngineAngles)
{
    // Mirroring x keeps a quaternion's x and w and negates its y and z, which is why a turn about
    // x keeps its sign in the expected degrees and a turn about z loses it.
    struct Case {
        const char* name;
        Vector4d sdk;  // quaternion in the SDK frame
        vela::core::vector3df degrees;
    } cases[] = {
        {"identity", Vector4d(0, 0, 0, 1), vela::core::vector3df(0, 0, 0)},
        // Engine form (-0.5, -0.5, -0.5, 0.5): exactly (-90, -90, 0).
        {"half-turn corner", Vector4d(-0.5f, 0.5f, 0.5f, 0.5f), vela::core::vector3df(-90, -90, 0)},
        // 90 degrees about x stays about x; about z turns the other way.
        {"x 90", Vector4d(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)), vela::core::vector3df(90, 0, 0)},
        {"z 90", Vector4d(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), vela::core::vector3df(0, 0, -90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geometry->setRotation(Rotation(c.sdk));
        expectVec(node->getRotation(), c.degrees.X, c.degrees.Y, c.degrees.Z);
        // A quaternion and its negation are the same rotation, so the result is compared by the
        // absolute value of the dot product, which is 1 for equal unit rotations whichever sign
        // comes back.
        const Vector4d back = geometry->getRotation().getQuaternion();
        EXPECT_NEAR(std::fabs(back.x * c.sdk.x + back.y * c.sdk.y + back.z * c.sdk.z + back.w * c.sdk.w), 1.0f,
                    1e-5f);
    }
    // This rotation sits at the pole of the Euler angles: 2 * (y * w - x * z) = 2 * (-0.25 - 0.25)
    // = -1, the sine of -90 degrees for Y. There X and Z turn about the same axis and many pairs
    // describe the same rotation, so the exact compares pin the pair that is chosen, with Z at 0.
    vela::core::vector3df exact = engineEulerDegrees(vela::core::quaternion(-0.5f, -0.5f, -0.5f, 0.5f));
    EXPECT_EQ(exact.X, -90.0f);
    EXPECT_EQ(exact.Y, -90.0f);
    EXPECT_EQ(exact.Z, 0.0f);
    // Two concatenated quarter turns about x make a half turn.
    geometry->setRotation(Rotation(Vector4d(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f))));
    // With x = w = sqrt(0.5) in both turns, the product has x = 0.5 + 0.5 = 1 and w = 0.5 - 0.5 =
    // 0, a half turn. Either sign of x will do.
    geometry->setRotation(Rotation(Vector4d(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f))), true);
    const Vector4d q = geometry->getRotation().getQuaternion();
    EXPECT_NEAR(std::fabs(q.x), 1.0f, 1e-5f);
}

// Frames re-apply the rotation (billboards turn with their coordinate system):
// a geometry held still keeps its rotation and its node's place bit for bit.
TEST_F(NodeFixture, FramesLeaveAStillRotationAsItIs)
{
    // The remainders by 7 and by 5 form a different pair in each of the 35 rounds, so no rotation
    // repeats; round 0 is the identity.
    for (int i = 0; i < 35; ++i) {
        SCOPED_TRACE(i);
        geometry->setRotation(Rotation(0.05f * (i % 10), 0.07f * (i % 7), 0.3f * (i % 5)));
        // The first update settles the node after the change. The reference values are taken only
        // after it, so the frames below are measured from a settled state.
        geometry->update();
        const Vector4d rotation = geometry->getRotation().getQuaternion();
        const vela::core::CMatrix4 place = node->getAbsoluteTransformation();
        const vela::u64 stamp = node->getChangeStamp();
        for (int frame = 0; frame < 20; ++frame)
            geometry->update();
        const Vector4d after = geometry->getRotation().getQuaternion();
        // Compared exactly on purpose: an error of one last bit per frame would pass a tolerance
        // at first and add up over many frames. The change stamp has to stay as well, so an equal
        // matrix alone is not enough.
        EXPECT_TRUE(rotation.x == after.x && rotation.y == after.y && rotation.z == after.z && rotation.w == after.w);
        EXPECT_TRUE(node->getAbsoluteTransformation() == place);
        EXPECT_EQ(node->getChangeStamp(), stamp);
    }
}

// A rotation set again finds its node as it left it, or turns it back.
TEST_F(NodeFixture, ARotationSetAgainTurnsANodeTurnedElsewhereBack)
{
    const Rotation turn(Vector4d(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)));
    // These rotations are written straight to the node, behind the geometry's back. The last is
    // the next float above 90, so a check with a tolerance would take the node for untouched and
    // leave it off.
    const struct {
        const char* name;
        vela::core::vector3df elsewhere;  // what other code leaves on the node
    } cases[] = {
        {"turned about y", vela::core::vector3df(0, 30, 0)},
        {"turned back to none", vela::core::vector3df(0, 0, 0)},
        {"a last bit off", vela::core::vector3df(std::nextafter(90.0f, 100.0f), 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        geometry->setRotation(turn);
        geometry->update();
        // Keeps the degrees the node really received rather than an ideal 90, because the checks
        // below ask for the same bits back.
        const vela::core::vector3df degrees = node->getRotation();
        const Vector4d kept = geometry->getRotation().getQuaternion();
        expectVec(degrees, 90, 0, 0);
        node->setRotation(c.elsewhere);
        node->updateAbsolutePosition();
        // No setRotation comes before this, so the update alone has to notice the foreign rotation
        // and undo it.
        geometry->update();
        EXPECT_TRUE(node->getRotation().X == degrees.X && node->getRotation().Y == degrees.Y &&
                    node->getRotation().Z == degrees.Z);
        // The node has no parent, no translation and a scale of 1, so its absolute transformation
        // is the rotation alone.
        vela::core::CMatrix4 expected;
        expected.setRotationDegrees(degrees);
        EXPECT_TRUE(node->getAbsoluteTransformation().equals(expected, 1e-6f));
        // Setting an equal rotation must give back the very same quaternion, not one recomputed
        // from the node's degrees with fresh rounding.
        geometry->setRotation(turn);
        const Vector4d again = geometry->getRotation().getQuaternion();
        EXPECT_TRUE(kept.x == again.x && kept.y == again.y && kept.z == again.z && kept.w == again.w);
        // Another rotation is taken as given.
        geometry->setRotation(Rotation(Vector4d(0, 0, std::sqrt(0.5f), std::sqrt(0.5f))));
        expectVec(node->getRotation(), 0, 0, -90);
    }
}

// A frame's update of a geometry held still leaves its node's place as it is
// when neither the node's parent (its place and the parent itself) nor the
// node's position, rotation and scale changed; after any of those changes the
// update places the node from them.
TEST(GeometryPlace, UpdatesFollowParentAndNodeChanges)
{
    MaterialNode* parent = new MaterialNode();
    MaterialNode* other = new MaterialNode();
    other->setPosition(vela::core::vector3df(5, 6, 7));
    // The parents' absolute places are brought up to date by the test itself, here and in the
    // cases below; the expected place is computed from them as they stand.
    other->updateAbsolutePosition();
    MaterialNode* node = new MaterialNode(parent);
    std::unique_ptr<Geometry> geometry(new Geometry(nullptr, node));
    // Gives up the test's own reference while the parent and the geometry still refer to the node.
    // The raw pointer stays in use below, even after the node has left its parents.
    node->drop();
    // The cases run in order on the same nodes and build on each other: the return to the first
    // parent needs the move to another one before it.
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing", [] {}},
        {"parent moved",
         [parent] {
             parent->setPosition(vela::core::vector3df(10, 20, 30));
             parent->updateAbsolutePosition();
         }},
        {"parent turned and scaled",
         [parent] {
             parent->setRotation(vela::core::vector3df(0, 90, 0));
             parent->setScale(vela::core::vector3df(2, 2, 2));
             parent->updateAbsolutePosition();
         }},
        {"node moved through the node", [node] { node->setPosition(vela::core::vector3df(1, 2, 3)); }},
        {"node scaled through the node", [node] { node->setScale(vela::core::vector3df(3, 1, 1)); }},
        {"node placed elsewhere and its inputs put back",
         [node] {
             // Afterwards the position equals the old one while the absolute place still comes
             // from (-4, 0, 0). Comparing only the position, rotation and scale with their last
             // values would miss this, so the update has to notice that the node was placed in
             // between.
             const vela::core::vector3df was = node->getPosition();
             node->setPosition(vela::core::vector3df(-4, 0, 0));
             node->updateAbsolutePosition();
             node->setPosition(was);
         }},
        {"another parent", [node, other] { other->addChild(node); }},
        {"back under the first parent, moved since", [node, parent] {
             // The first parent moves while the node hangs under the other one, so a place
             // remembered from the earlier time under this parent no longer fits.
             parent->setPosition(vela::core::vector3df(-1, -1, -1));
             parent->updateAbsolutePosition();
             parent->addChild(node);
         }},
        {"no parent", [node] { node->remove(); }},
    };
    geometry->setTranslation(Vector3d(1, 1, 1));
    geometry->setRotation(Rotation(Vector4d(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f))));
    geometry->update();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        geometry->update();
        const vela::core::CMatrix4 relative = node->getRelativeTransformation();
        const vela::scene::ISceneNode* above = node->getParent();
        // The parent's transformation stands on the left, so the node's own is applied first;
        // without a parent the relative transformation is the absolute one.
        const vela::core::CMatrix4 expected = above ? above->getAbsoluteTransformation() * relative : relative;
        EXPECT_TRUE(node->getAbsoluteTransformation() == expected);
        // Frames after it keep that place.
        const vela::u64 stamp = node->getChangeStamp();
        // Nothing changed since the last update, so this one has to leave both the matrix and the
        // stamp as they are.
        geometry->update();
        EXPECT_TRUE(node->getAbsoluteTransformation() == expected);
        EXPECT_EQ(node->getChangeStamp(), stamp);
    }
    // The geometry is released while the nodes it was used with still exist; only then are the two
    // parents dropped.
    geometry.reset();
    parent->drop();
    other->drop();
}

TEST_F(NodeFixture, RenderOptionsActOnEveryMaterial)
{
    struct Case {
        ERENDER_OPTION option;
        int value;
        int readBack;
    } cases[] = {
        {ERENDEROPTION_BACK_FACE_CULLING, 0, 0},  {ERENDEROPTION_BACK_FACE_CULLING, 5, 1},
        {ERENDEROPTION_FRONT_FACE_CULLING, 1, 1}, {ERENDEROPTION_ZWRITE, 0, 0},
        {ERENDEROPTION_ZTEST, 0, 0},              {ERENDEROPTION_ZTEST, 7, 1},
        {ERENDEROPTION_COLOR_MASK, 17, ECM_ALPHA}, {ERENDEROPTION_COLOR_MASK, ECM_RGB, ECM_RGB},
        {ERENDEROPTION_TEXTURE_FILTERING, 0, 0},  {ERENDEROPTION_DEBUG_DATA, EDV_BBOX_ALL, EDV_BBOX_ALL},
    };
    // The cases share one node, so the last value written for an option stays: depth test ends at
    // 1 (from 7), the colour mask at ECM_RGB. Switches read back as 0 or 1 whatever non-zero
    // number was given, while debug data keeps its value.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + " " + std::to_string(c.value));
        geometry->setRenderOption(c.option, c.value);
        EXPECT_EQ(geometry->getRenderOption(c.option), c.readBack);
    }
    // The second material is read directly, because the value read back through the geometry does
    // not show that the other materials were written too.
    EXPECT_EQ(node->materials[1].ColorMask, ECM_RGB);
    EXPECT_FALSE(node->materials[1].ZWriteEnable);
    EXPECT_EQ(node->materials[1].ZBuffer, 1);
    // Filtering has to reach the further texture layers as well, not just the first.
    EXPECT_FALSE(node->materials[1].TextureLayer[3].BilinearFilter);
    EXPECT_EQ(node->isDebugDataVisible(), EDV_BBOX_ALL);
    // An option outside the enumeration reads as 0.
    EXPECT_EQ(geometry->getRenderOption(static_cast<ERENDER_OPTION>(99)), 0);
    // With no materials left there is nothing to read from, so the getter has to answer 0 without
    // indexing the empty vector.
    node->materials.clear();
    EXPECT_EQ(geometry->getRenderOption(ERENDEROPTION_COLOR_MASK), 0);
    EXPECT_TRUE(geometry->isDynamicLightingEnabled());
}

TEST_F(NodeFixture, RenderOrderSetsDepthWritesAndClearMark)
{
    // Clears any mark left from construction, so that the one found below can only come from
    // setRenderOrder.
    geometry->consumeTransparencyChanged();
    geometry->setRenderOrder(5, true, true);
    EXPECT_EQ(geometry->getRenderOrder(), 5);
    EXPECT_EQ(node->ClearDepthBeforeOrder, 1u);
    EXPECT_FALSE(node->materials[0].ZWriteEnable);
    EXPECT_FALSE(node->materials[1].ZWriteEnable);
    EXPECT_TRUE(geometry->consumeTransparencyChanged());
    // The second call has to undo the first: depth writes come back on and the clear mark returns
    // to 0.
    geometry->setRenderOrder(0, false, false);
    EXPECT_TRUE(node->materials[1].ZWriteEnable);
    EXPECT_EQ(node->ClearDepthBeforeOrder, 0u);
}

TEST_F(NodeFixture, TransparencyClampsAndFadeIn)
{
    struct Case {
        float in, stored;
    } clamps[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}};
    // No fade time has been set yet, so each new value takes effect at once and only raises the
    // changed mark, which consuming it resets for the next round.
    for (const Case& c : clamps) {
        geometry->setTransparency(c.in);
        EXPECT_FLOAT_EQ(geometry->getTransparency(), c.stored);
        EXPECT_TRUE(geometry->consumeTransparencyChanged());
        EXPECT_FALSE(geometry->isFadingIn());
    }
    // A negative time is stored as 0, which means no fading: the change to 0.5 that follows starts
    // none.
    geometry->setFadeInTime(-2);
    EXPECT_FLOAT_EQ(geometry->getFadeInTime(), 0);
    geometry->setTransparency(0.5f);
    EXPECT_FALSE(geometry->isFadingIn());

    // Setting a time is enough to start a fade towards the present transparency, 0.5, without
    // another setTransparency call.
    geometry->setFadeInTime(2);
    EXPECT_TRUE(geometry->isFadingIn());
    EXPECT_FLOAT_EQ(geometry->getFadeTargetTransparency(), 0.5f);
    // The running fade is stopped by hand, so that the one seen next must have been started by
    // setTransparency.
    geometry->setFadingIn(false);
    geometry->setTransparency(0.75f);
    EXPECT_TRUE(geometry->isFadingIn());
    EXPECT_FLOAT_EQ(geometry->getFadeTargetTransparency(), 0.75f);
    // The pose code's own steps start no fade.
    geometry->setFadingIn(false);
    // With false the value is applied without starting a fade, and the target stays 0.75;
    // otherwise each step of a fade would become its new target.
    geometry->applyTransparency(0.1f, false);
    EXPECT_FALSE(geometry->isFadingIn());
    EXPECT_FLOAT_EQ(geometry->getFadeTargetTransparency(), 0.75f);
}

TEST(GeometryTriangles, CountsByType)
{
    // The model's buffers of 6, 7 and 9 indices make 2 + 2 + 3 = 7 triangles; the index left over
    // in the second counts for nothing. Flat types count as the two triangles of a rectangle.
    struct Case {
        const char* name;
        EGEOMETRY_TYPE type;
        std::vector<int> indices;
        unsigned int triangles;
    } cases[] = {
        {"model", EGEOMETRY_TYPE_3D, {6, 7, 9}, 7},
        {"empty model", EGEOMETRY_TYPE_3D, {}, 0},
        {"billboard", EGEOMETRY_TYPE_IMAGE_BILLBOARD, {}, 2},
        {"plane", EGEOMETRY_TYPE_PLANE, {}, 2},
        {"radar", EGEOMETRY_TYPE_RADAR, {}, 2},
        {"plain", EGEOMETRY_TYPE_GEOMETRY, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaterialNode* node = new MaterialNode();
        {
            // The two branches are pointers to sibling classes, which have no common type by
            // themselves, so one is cast to the base. The inner scope destroys the geometry before
            // its node is dropped.
            std::unique_ptr<Geometry> g(c.type == EGEOMETRY_TYPE_3D
                                            ? static_cast<Geometry*>(new ModelGeometry(node, c.indices))
                                            : new TypedGeometry(node, c.type));
            EXPECT_EQ(g->getTriangleCount(), c.triangles);
        }
        node->drop();
    }
}

TEST(GeometryParents, CycleRefusedAndPreviousParentKept)
{
    const int level = getLogLevel();
    // The refusals are recognised by their error line on stderr, so the log level is set to one
    // that lets errors through.
    setGlobalLogLevel(1);
    vela::scene::ISceneNode* roots[3];
    MaterialNode* nodes[3];
    std::unique_ptr<Geometry> g[3];
    // Each geometry gets a pair of nodes, root above node. Parenting moves the child's root under
    // the parent's node, so the tests watch the parent of roots[i], not that of nodes[i].
    for (int i = 0; i < 3; ++i) {
        roots[i] = new MaterialNode();  // the transformation node above the geometry's node
        nodes[i] = new MaterialNode(roots[i]);
        g[i].reset(new Geometry(nullptr, nodes[i]));
    }
    g[0]->setTranslation(Vector3d(1, 0, 0));
    g[1]->setParentGeometry(g[0].get());
    EXPECT_EQ(g[1]->getParentGeometry(), g[0].get());
    EXPECT_EQ(roots[1]->getParent(), nodes[0]);
    // The child's absolute position follows the parent's.
    EXPECT_NEAR(nodes[1]->getAbsolutePosition().X, -1.0f, 1e-5f);

    g[2]->setParentGeometry(g[1].get());
    // With 0 above 1 above 2, these are a direct cycle, one through a geometry in between, and a
    // geometry under itself.
    struct Case {
        int child, parent;
    } cycles[] = {{0, 1}, {0, 2}, {1, 1}};
    for (const Case& c : cycles) {
        SCOPED_TRACE(std::to_string(c.child) + " under " + std::to_string(c.parent));
        IGeometry* before = g[c.child]->getParentGeometry();
        vela::scene::ISceneNode* beforeNode = roots[c.child]->getParent();
        // The capture encloses just the one call, so the error found can only come from it.
        testing::internal::CaptureStderr();
        g[c.child]->setParentGeometry(g[c.parent].get());
        const std::string err = testing::internal::GetCapturedStderr();
        // Holds for all three cases: in {1, 1} the parent before is geometry 0, not geometry 1
        // itself.
        if (c.child != c.parent || before != g[c.parent].get()) {
            EXPECT_NE(err.find("ERROR: setParentGeometry: Cycle found, not setting parent"), std::string::npos);
        }
        EXPECT_EQ(g[c.child]->getParentGeometry(), before);
        EXPECT_EQ(roots[c.child]->getParent(), beforeNode);
    }
    // Goes from the end of the chain upwards, so that no geometry is destroyed while another still
    // has it as its parent. The nodes follow in the same order.
    for (int i = 2; i >= 0; --i) {
        g[i].reset();
    }
    for (int i = 2; i >= 0; --i) {
        roots[i]->remove();
        roots[i]->drop();
        nodes[i]->drop();
    }
    setGlobalLogLevel(level);
}

TEST_F(NodeFixture, SmallStateRules)
{
    geometry->setRadarVisibility(true);
    EXPECT_TRUE(geometry->getRadarVisibility());
    // Moving to coordinate system 0 switches radar visibility off as a side effect and makes the
    // geometry relative to the screen.
    geometry->setCoordinateSystemID(0);
    EXPECT_FALSE(geometry->getRadarVisibility());
    EXPECT_TRUE(geometry->isRelativeToScreen());
    geometry->setName("duck");
    EXPECT_STREQ(node->getName(), "duck");
    EXPECT_STREQ(geometry->getName().c_str(), "duck");
    geometry->setVisible(false);
    EXPECT_FALSE(geometry->isVisible());
    EXPECT_FALSE(geometry->getIsRendered());
    BoundingBox box = geometry->getBoundingBox(true);
    EXPECT_FLOAT_EQ(box.min.x, -1);
    geometry->setTranslation(Vector3d(5, 0, 0));
    // Mirroring x turns the ends of the interval round: the engine's maximum of -4 becomes the
    // minimum of 4, so the two have to be swapped, not just negated. The z range stays as it was.
    box = geometry->getBoundingBox(false);
    // Engine box moved to x in [-6, -4], mirrored back to [4, 6].
    EXPECT_FLOAT_EQ(box.min.x, 4);
    EXPECT_FLOAT_EQ(box.max.x, 6);
    EXPECT_FLOAT_EQ(box.max.z, 3);
    EXPECT_EQ(geometry->getMovieTextureStatus().playbackStatus, EPLAYBACK_STATUS_ERROR);
}

// Off the renderer's thread an image is copied and kept for the next update.
TEST_F(NodeFixture, TextureFromAnotherThreadIsQueued)
{
    std::vector<unsigned char> pixels(4 * 4 * 4, 200);
    ImageStruct image(pixels.data(), 4, 4, common::ECF_RGBA8, true, 0, nullptr, 0);
    setGlobalLogLevel(2);
    // A second image after the first was taken waits for the next update again.
    for (const char* name : {"t", "u"}) {
        // Written by the worker and read here after the join. True means only that the image was
        // accepted; the pending check shows that it is still waiting.
        std::atomic<bool> result{false};
        std::thread worker([&] { result = geometry->setTexture(name, image, false); });
        worker.join();
        EXPECT_TRUE(result) << name;
        EXPECT_TRUE(geometry->hasPendingTexture()) << name;
        // Assigning the same number of bytes keeps the vector's storage, so the pointer inside
        // image stays valid for the second round.
        pixels.assign(pixels.size(), 0);  // the caller's buffer may change at once
        geometry->update();
        EXPECT_FALSE(geometry->hasPendingTexture()) << name;
    }
}

// The state a geometry rarely has reads as nothing until it is set; each
// piece set keeps its value and leaves the others as they were.
TEST(GeometryRareState, ReadsEmptyUntilSetAndKeepsEachPiece)
{
    std::vector<unsigned char> pixels(16, 9);
    const ImageStruct image(pixels.data(), 2, 2, common::ECF_RGBA8, true, 0, nullptr, 0);
    struct Piece {
        const char* what;
        std::function<void(BoxGeometry&)> set;
    };
    const std::vector<Piece> pieces = {
        {"name", [](BoxGeometry& g) { g.setName("duck"); }},
        {"shader material", [](BoxGeometry& g) { g.setShaderMaterialName(true, "Tint"); }},
        {"custom animation", [](BoxGeometry& g) { g.setCustomAnimation("wave", CustomAnimation()); }},
        {"texture from another thread",
         [&image](BoxGeometry& g) { std::thread([&] { g.setTexture("t", image, false); }).join(); }},
        {"selection box", [](BoxGeometry& g) { g.drawSelectionBox(); }},
    };
    // Runs one past the last piece on purpose: the extra round sets nothing and checks that
    // everything reads empty.
    for (std::size_t set = 0; set <= pieces.size(); ++set) {
        const std::string what = set < pieces.size() ? pieces[set].what : "nothing";
        SCOPED_TRACE(what);
        MaterialNode* node = new MaterialNode();
        {
            BoxGeometry g(node);
            if (set < pieces.size())
                pieces[set].set(g);
            EXPECT_STREQ(g.getName().c_str(), what == "name" ? "duck" : "");
            EXPECT_STREQ(g.getShaderMaterial().c_str(), what == "shader material" ? "Tint" : "");
            const stlcompat::Vector<stlcompat::String> names = g.getAnimationNames();
            EXPECT_EQ(names.size(), what == "custom animation" ? 1u : 0u);
            // Also removes the animation, so the names have to be counted before this line. The
            // result tells whether there was one to remove.
            EXPECT_EQ(g.removeCustomAnimation("wave"), what == "custom animation");
            EXPECT_STREQ(g.getCurrentAnimationName(1).c_str(), "");
            EXPECT_STREQ(g.getCurrentAnimationName(2).c_str(), "");
            EXPECT_EQ(g.hasPendingTexture(), what == "texture from another thread");
            EXPECT_EQ(g.getVisualizationLines().lines.size(), what == "selection box" ? 8u : 0u);
            // In most rounds there are no lines to clear, so this also checks that clearing is
            // allowed on a geometry that has none.
            g.clearVisualizationLines();
            EXPECT_TRUE(g.getVisualizationLines().lines.empty());
            g.update();
            EXPECT_FALSE(g.hasPendingTexture());
            // No name to keep needs nothing kept: the name reads empty again.
            g.setShaderMaterialName(false, "");
            EXPECT_STREQ(g.getShaderMaterial().c_str(), "");
        }
        node->drop();
    }
}

// Threads handing in images while the renderer's thread sets other rare
// state make that state once between them: nothing any of them set is lost.
TEST(GeometryRareState, ThreadsSettingItAtOnceLoseNothing)
{
    std::vector<unsigned char> pixels(16, 9);
    const ImageStruct image(pixels.data(), 2, 2, common::ECF_RGBA8, true, 0, nullptr, 0);
    // A clash over creating the state depends on timing and can happen just once per geometry, so
    // the test repeats with a new geometry each round.
    for (int round = 0; round < 20; ++round) {
        MaterialNode* node = new MaterialNode();
        {
            BoxGeometry g(node);
            std::atomic<bool> go{false};
            std::vector<std::thread> workers;
            for (int t = 0; t < 3; ++t)
                workers.emplace_back([&] {
                    // The workers wait at this gate until all have been created, so that their
                    // calls overlap with the setters run on this thread.
                    while (!go.load())
                        std::this_thread::yield();
                    g.setTexture("t", image, false);
                });
            go = true;
            g.setName("duck");
            g.drawSelectionBox();
            // The join has to stay inside this scope: the workers use g by reference, and the
            // checks below need their calls to be finished.
            for (std::thread& w : workers)
                w.join();
            EXPECT_STREQ(g.getName().c_str(), "duck");
            EXPECT_EQ(g.getVisualizationLines().lines.size(), 8u);
            EXPECT_TRUE(g.hasPendingTexture());
            // Three images were handed in, yet a single update has to leave none pending.
            g.update();
            EXPECT_FALSE(g.hasPendingTexture());
        }
        node->drop();
    }
}

}  // namespace
}  // namespace trelvo
