// The scene layer over Assimp: matrices, triangulation, evaluation,
// unit and axis conversion, and what the importer makes of a file.
#include "MeshpressTestSupport.h"

#include "tools/meshpress/FbxLayer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace meshpress;
using namespace meshpresstest;

// Compares the first three components and ignores the fourth; 'what' names the point in a failure
// message.
void expectPoint(const FbxVector4& p, double x, double y, double z, const char* what)
{
    EXPECT_NEAR(p[0], x, 1e-9) << what;
    EXPECT_NEAR(p[1], y, 1e-9) << what;
    EXPECT_NEAR(p[2], z, 1e-9) << what;
}

TEST(FbxLayerMatrix, ElementsInverseAndProducts)
{
    // Rotation of 90 degrees about Z, then scaling applied first.
    const FbxAMatrix m(FbxVector4(1, 2, 3), FbxVector4(0, 0, 90), FbxVector4(2, 3, 4));
    // Scaling makes (2, 0, 0), the turn (0, 2, 0) and the translation (1, 4, 3). Scaling after the
    // turn would stretch by 3 instead and give Y 5.
    expectPoint(m.MultT(FbxVector4(1, 0, 0)), 1, 4, 3, "x axis");
    // Here (0, 3, 0) turns to (-3, 0, 0) and moves to (-2, 2, 3).
    expectPoint(m.MultT(FbxVector4(0, 1, 0)), -2, 2, 3, "y axis");
    expectPoint((m.Inverse() * m).MultT(FbxVector4(5, -6, 7)), 5, -6, 7, "inverse");
    FbxVector4 t, shear, s;
    FbxQuaternion q;
    double sign = 0;
    m.GetElements(t, q, shear, s, sign);
    expectPoint(t, 1, 2, 3, "translation");
    expectPoint(s, 2, 3, 4, "scaling");
    EXPECT_EQ(sign, 1.0);
    // A turn of 90 degrees stores the sine and cosine of its half, 45 degrees; both are the square
    // root of 0.5. Index 3 is the scalar part.
    EXPECT_NEAR(q[2], std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(q[3], std::sqrt(0.5), 1e-9);
    // A mirror shows in the sign and the X scale.
    FbxAMatrix(FbxVector4(0, 0, 0), FbxVector4(0, 0, 0), FbxVector4(-1, 1, 1)).GetElements(t, q, shear, s, sign);
    EXPECT_EQ(sign, -1.0);
    EXPECT_NEAR(s[0], -1, 1e-12);
    // Default time mode: 30 frames per second.
    EXPECT_EQ(FbxTime(FbxTime::kTicksPerSecond).GetFrameCount(), 30);
    // One tick short of the first frame still counts as frame 0: the count rounds down.
    EXPECT_EQ(FbxTime(FbxTime::kTicksPerSecond / 30 - 1).GetFrameCount(), 0);
}

TEST(FbxLayerMesh, TriangulationKeepsCornerAndPolygonData)
{
    FbxManager* manager = FbxManager::Create();
    FbxMesh* mesh = FbxMesh::Create(manager, "quad");
    for (int i = 0; i < 5; ++i)
        mesh->AddControlPoint(FbxVector4(i, 0, 0));
    FbxLayer* layer = mesh->CreateLayer();
    FbxLayerElementUV* uvs = layer->CreateUVs();
    FbxLayerElementMaterial* materials = layer->CreateMaterials();
    // The index array then has one entry for each polygon, so splitting a polygon has to repeat
    // its entry.
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    mesh->AddPolygon({0, 1, 2, 3});
    mesh->AddPolygon({1, 2, 4});
    // Seven corners, four of the quad and three of the triangle. U is the corner's number, so a
    // value read back later tells which original corner it came from.
    for (int c = 0; c < 7; ++c) {
        uvs->GetDirectArray().push_back(FbxVector2(c, 0));
        uvs->GetIndexArray().push_back(c);
    }
    materials->GetIndexArray() = {3, 7};
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxNode* node = scene->createNode("n");
    scene->GetRootNode()->AddChild(node);
    // The converter is given a scene, so the mesh has to hang on a node below its root.
    node->SetMesh(mesh);
    ASSERT_TRUE(FbxGeometryConverter(manager).Triangulate(scene, true, true));
    ASSERT_EQ(mesh->GetPolygonCount(), 3);
    // The quad becomes a fan around its first corner, and the triangle moves from index 1 to 2
    // without change.
    const std::vector<std::vector<int>> expected = {{0, 1, 2}, {0, 2, 3}, {1, 2, 4}};
    for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(mesh->GetPolygonSize(p), 3);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(mesh->GetPolygonVertex(p, j), expected[p][j]);
    }
    // A corner or polygon past the end yields -1.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 3), -1);
    EXPECT_EQ(mesh->GetPolygonVertex(3, 0), -1);
    // The second fan triangle's corners carry the quad's corners 0, 2, 3.
    EXPECT_EQ(uvs->GetDirectArray()[mesh->GetTextureUVIndex(1, 2)][0], 3.0);
    // The old triangle's corners start at number 4, after the four of the quad.
    EXPECT_EQ(uvs->GetDirectArray()[mesh->GetTextureUVIndex(2, 0)][0], 4.0);
    std::vector<int> perPolygon;
    ASSERT_TRUE(mesh->GetMaterialIndices(&perPolygon));
    // Both halves of the quad keep its material 3.
    EXPECT_EQ(perPolygon, (std::vector<int>{3, 3, 7}));
    manager->Destroy();
}

TEST(FbxLayerScene, EvaluationAndUnitAndAxisConversion)
{
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxNode* parent = scene->createNode("parent");
    FbxNode* child = scene->createNode("child");
    scene->GetRootNode()->AddChild(parent);
    parent->AddChild(child);
    // The parent's offset of 1 along Z shows up in each point below, which proves that the child's
    // global transform includes it.
    parent->SetLocalTransform(FbxAMatrix(FbxVector4(0, 0, 1), FbxVector4(0, 0, 0), FbxVector4(1, 1, 1)));
    // The child turns from 0 to 90 degrees about Z over one second.
    FbxAnimStack* stack = FbxAnimStack::Create(manager, "turn");
    FbxAnimLayer* layer = FbxAnimLayer::Create(manager, "");
    stack->AddMember(layer);
    std::vector<FbxAnimCurve*> curves;
    const double q1[4] = {0, 0, std::sqrt(0.5), std::sqrt(0.5)};
    // Curves for x, y, z and w. At time 0 only w is 1, the quaternion of no rotation.
    for (int i = 0; i < 4; ++i) {
        curves.push_back(FbxAnimCurve::Create(manager, ""));
        curves[i]->KeyAdd(FbxTime(0), i == 3 ? 1.0 : 0.0);
        curves[i]->KeyAdd(FbxTime(FbxTime::kTicksPerSecond), q1[i]);
    }
    FbxAnimCurveNode* rotation = FbxAnimCurveNode::Create(manager, "R");
    rotation->setup(child, FbxAnimCurveNode::eRotation, curves);
    layer->AddMember(rotation);
    scene->AddAnimStack(stack);

    FbxAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    // Without a current stack: the static transforms.
    expectPoint(evaluator->GetNodeGlobalTransform(child, FbxTime(0)).MultT(FbxVector4(1, 0, 0)), 1, 0, 1, "static");
    scene->SetCurrentAnimationStack(stack);
    const FbxTime half(FbxTime::kTicksPerSecond / 2);
    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    // Halfway is 45 degrees. By symmetry, spherical interpolation and normalized linear
    // interpolation agree here; without normalizing, the point would miss the tolerance.
    expectPoint(evaluator->GetNodeGlobalTransform(child, half).MultT(FbxVector4(1, 0, 0)), c, s, 1, "halfway");

    // A scene in metres, Z up: one unit becomes 100 cm, Z becomes Y.
    scene->GetGlobalSettings().SetSystemUnit(FbxSystemUnit(100.0));
    // Three pairs of an axis and its sign, the first being the up axis.
    const FbxAxisSystem zUp(FbxAxisSystem::eZAxis, 1, FbxAxisSystem::eYAxis, -1, FbxAxisSystem::eXAxis, 1);
    // The unit goes first: the parent's offset (0, 0, 1) becomes (0, 0, 100). The axis conversion
    // then turns that to (0, 100, 0), the point expected at the end.
    FbxSystemUnit::cm.ConvertScene(scene);
    EXPECT_EQ(scene->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 1.0);
    FbxAxisSystem::target().ConvertScene(scene, zUp);
    // Without a current stack the evaluator gives the static transforms, which are what the last
    // check is about.
    scene->SetCurrentAnimationStack(nullptr);
    expectPoint(evaluator->GetNodeGlobalTransform(parent, FbxTime(0)).MultT(FbxVector4(0, 0, 0)), 0, 100, 0, "up");
    manager->Destroy();
}

TEST(FbxLayerImporter, ANodesMeshesMergeWithControlPointsJoinedByPosition)
{
    TempFolder dir;
    // Two materials on one object: Assimp makes a mesh of each.
    writeText(dir.file("two.mtl"), "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\nd 0.5\n");
    // A red quad and a blue triangle that share the edge from vertex 2 to vertex 3.
    writeText(dir.file("two.obj"),
              "mtllib two.mtl\no plate\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\n"
              "usemtl red\nf 1 2 3 4\nusemtl blue\nf 2 5 3\n");
    FbxManager* manager = FbxManager::Create();
    FbxImporter* importer = FbxImporter::Create(manager, "");
    ASSERT_TRUE(importer->Initialize(dir.file("two.obj").c_str()));
    FbxScene* scene = FbxScene::Create(manager, "");
    ASSERT_TRUE(importer->Import(scene));
    // The importer goes before the scene is looked at, so the scene must not depend on it.
    importer->Destroy();
    FbxMesh* mesh = nullptr;
    FbxNode* owner = nullptr;
    std::vector<FbxNode*> nodes{scene->GetRootNode()};
    while (!nodes.empty()) {
        FbxNode* n = nodes.back();
        nodes.pop_back();
        if (n->GetMesh()) {
            // Fails on a second node with a mesh, which would mean the two material parts were not
            // merged.
            EXPECT_FALSE(mesh) << "one mesh node";
            mesh = n->GetMesh();
            owner = n;
        }
        for (int i = 0; i < n->GetChildCount(); ++i)
            nodes.push_back(n->GetChild(i));
    }
    ASSERT_TRUE(mesh);
    // The seven corners of both faces use five positions, as two are shared. Control points taken
    // over from two separate meshes would be seven.
    EXPECT_EQ(mesh->GetControlPointsCount(), 5);
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    // The quad is still whole: importing does not triangulate, the converter has to ask for it.
    EXPECT_EQ(mesh->GetPolygonSize(0), 4);
    std::vector<int> perPolygon;
    ASSERT_TRUE(mesh->GetMaterialIndices(&perPolygon));
    EXPECT_EQ(perPolygon, (std::vector<int>{0, 1}));
    ASSERT_EQ(owner->GetMaterialCount(), 2);
    // Shared corners name the same control point in both meshes.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 1), mesh->GetPolygonVertex(1, 0));
    // Vertex 3 is the third corner of both faces.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), mesh->GetPolygonVertex(1, 2));
    FbxSurfaceLambert* blue = dynamic_cast<FbxSurfaceLambert*>(owner->GetMaterial(1));
    ASSERT_TRUE(blue);
    EXPECT_EQ(blue->GetDouble3("DiffuseColor")[2], 1.0);
    // The library gives an opacity of 0.5, and the factor is the remainder, 1 - 0.5.
    EXPECT_NEAR(blue->GetDouble("TransparencyFactor"), 0.5, 1e-6);
    EXPECT_EQ(scene->GetAnimStackCount(), 0);
    manager->Destroy();
}

}  // namespace
