// Node tree to buffers, joints, keys and weights, and the tfbx file the
// engine writes of the result, read back with the engine's reader.
#include "ConverterSceneSupport.h"

#include "engine/io/IReadFile.h"
#include "engine/scene/meshes/IAnimatedMesh.h"

#include <cmath>

namespace {

using namespace meshpresstest;
using vela::scene::ISkinnedMesh;

// Tests build a mesh by hand, call convert() and inspect either mesh directly or the copy that
// writeAndReadBack() returns. Polygons that need normals and UVs should all go through
// addTriangle, so that the per-corner arrays keep step with the polygon corners.
class NodeConversion : public ConverterScene {
protected:
    // A triangle on the control points, with per-corner normals and UVs.
    void addTriangle(FbxMesh* m, int a, int b, int c, const FbxVector4& normal = FbxVector4(0, 0, 1),
                     const FbxVector2& uv = FbxVector2(0, 0))
    {
        FbxLayer* layer = m->CreateLayer();
        // Existing normals and UVs are extended rather than replaced, so repeated calls build up
        // one array each across the polygons.
        FbxLayerElementNormal* normals = layer->GetNormals() ? layer->GetNormals() : layer->CreateNormals();
        normals->SetReferenceMode(FbxLayerElement::eDirect);
        FbxLayerElementUV* uvs = layer->GetUVs() ? layer->GetUVs() : layer->CreateUVs();
        for (int i = 0; i < 3; ++i) {
            normals->GetDirectArray().push_back(normal);
            // The index is taken before the value is added, so it names the entry pushed next: 0,
            // 1, 2 for the first triangle and 3, 4, 5 for the second. Swapping the two lines would
            // make every index one too large.
            uvs->GetIndexArray().push_back(static_cast<int>(uvs->GetDirectArray().size()));
            uvs->GetDirectArray().push_back(uv);
        }
        m->AddPolygon({a, b, c});
    }
    // Takes one entry per polygon, in the order the polygons were added; each is an index into the
    // materials of the node.
    void setMaterials(FbxMesh* m, const std::vector<int>& perPolygon)
    {
        FbxLayerElementMaterial* e = m->CreateLayer()->CreateMaterials();
        e->SetMappingMode(FbxLayerElement::eByPolygon);
        e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        e->GetIndexArray() = perPolygon;
    }

    // The mesh is finalized before it is written. The caller owns the returned copy and must
    // drop() it.
    vela::scene::CSkinnedMesh* writeAndReadBack()
    {
        vela::io::path name(trelvo::Path::fromUTF8(dir.file("m.tfbx").c_str()).asFSEncodingW().c_str());
        vela::io::SAttributeReadWriteOptions options;
        options.Filename = name.c_str();
        mesh->finalize();
        EXPECT_TRUE(mesh->writeSkinnedMeshMessage(nullptr, &options));
        vela::scene::CSkinnedMesh* back = new vela::scene::CSkinnedMesh();
        EXPECT_TRUE(back->readSkinnedMeshMessage(nullptr, &options, vela::io::createReadFile(name)));
        return back;
    }
};

TEST_F(NodeConversion, CornersMirrorOnXAndFlipVAndTheTfbxFileKeepsThem)
{
    FbxNode* node = addMeshNode("tri");
    FbxMesh* m = node->GetMesh();
    m->AddControlPoint(FbxVector4(1, 2, 3));
    m->AddControlPoint(FbxVector4(0, 0, 0));
    m->AddControlPoint(FbxVector4(0, 1, 0));
    // The geometric offset has to reach the vertices: control point 0 has x = 1, plus 0.5 is 1.5,
    // and the mirroring makes it -1.5.
    node->SetGeometricTranslation(FbxVector4(0.5, 0, 0));
    // The normal's x of 1 turns into -1, and the V of 0.75 into 1 - 0.75 = 0.25, while U stays as
    // it is.
    addTriangle(m, 0, 1, 2, FbxVector4(1, 0, 0), FbxVector2(0.25, 0.75));
    // The takes are added against their name order, so the test can tell the listing order from
    // the order of the frames.
    addStack("walk", {0, 30}, node, 30);
    addStack("idle", {10, 20}, node, 20);
    // A take without keys that still has a stop time, so its length alone must not turn it into a
    // loop in the file.
    addStack("c_empty_layers", {}, node)->ReferenceStop = frameTime(5);
    convert();
    ASSERT_TRUE(mesh);
    vela::scene::CSkinnedMesh* back = writeAndReadBack();
    ASSERT_EQ(back->getMeshBufferCount(), 1u);
    const vela::video::S3DVertex& v = back->getSkinBuffers()[0]->StandardVertices[0];
    EXPECT_FLOAT_EQ(v.Pos.X, -1.5f);
    EXPECT_FLOAT_EQ(v.Pos.Y, 2.0f);
    EXPECT_FLOAT_EQ(v.Pos.Z, 3.0f);
    EXPECT_FLOAT_EQ(v.Normal.X, -1.0f);
    EXPECT_FLOAT_EQ(v.Normal.Y, 0.0f);
    EXPECT_FLOAT_EQ(v.TCoords.X, 0.25f);
    EXPECT_FLOAT_EQ(v.TCoords.Y, 0.25f);
    // Loops in name order from frame 0 and one frame after; the dummy loop
    // the empty third take left is not written.
    ASSERT_EQ(back->getAnimationLoopCount(), 2u);
    EXPECT_STREQ(back->getAnimationLoopName(0).c_str(), "idle");
    EXPECT_STREQ(back->getAnimationLoopName(1).c_str(), "walk");
    // Starting at -1 makes a lookup that leaves the values alone fail the checks.
    vela::s32 begin = -1, end = -1;
    back->getAnimationLoop("walk", &begin, &end);
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 30);
    // Takes are laid out on one time line in the order they were added: walk fills 0 to 30, so
    // idle moves from 10..20 to 31..41 and keeps its length of 10 frames.
    back->getAnimationLoop("idle", &begin, &end);
    EXPECT_EQ(begin, 31);
    EXPECT_EQ(end, 41);
    back->drop();
}

TEST_F(NodeConversion, MaterialsSplitBuffersAndSeamsSplitVertices)
{
    FbxNode* node = addMeshNode("mixed");
    FbxMesh* m = node->GetMesh();
    // The squares give the points the heights 0, 1, 4 and 9, so a Y value tells which control
    // point a vertex came from.
    for (int i = 0; i < 4; ++i)
        m->AddControlPoint(FbxVector4(i, i * i, 0));
    node->AddMaterial(FbxSurfaceLambert::Create(manager, "m0"));
    node->AddMaterial(FbxSurfaceLambert::Create(manager, "m1"));
    // Polygons alternate between the materials 1, 0, 1, 0.
    addTriangle(m, 0, 1, 2);
    addTriangle(m, 0, 2, 3);
    addTriangle(m, 1, 2, 3);
    addTriangle(m, 0, 1, 3, FbxVector4(0, 0, 1), FbxVector2(0.5, 0.5));
    setMaterials(m, {1, 0, 1, 0});
    convert();
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    // Buffer 0: material 0, polygons 1 and 3; control point 0 of polygon 3 has
    // another UV (a seam): 3 + 2 shared + ... vertices.
    const auto& b0 = mesh->getSkinBuffers()[0];
    ASSERT_EQ(b0->Indices.size(), 6u);
    // All three corners of polygon 3 carry the UV (0.5, 0.5), so control points 0 and 3 cannot be
    // shared with polygon 1: 3 + 3 = 6.
    EXPECT_EQ(b0->StandardVertices.size(), 6u);
    EXPECT_FLOAT_EQ(b0->StandardVertices[0].Pos.X, 0.0f);
    EXPECT_FLOAT_EQ(b0->StandardVertices[1].Pos.Y, 4.0f);  // polygon 1 corner 1: control point 2
    const auto& b1 = mesh->getSkinBuffers()[1];
    // Polygons 0 and 2 share control points 1 and 2 with equal data.
    EXPECT_EQ(b1->StandardVertices.size(), 4u);
    ASSERT_EQ(b1->Indices.size(), 6u);
    // Polygon 0 uses points 0, 1, 2 and polygon 2 uses 1, 2, 3. The first two corners of the
    // second triangle therefore reuse the vertices of corners 1 and 2 of the first.
    EXPECT_EQ(b1->Indices[3], b1->Indices[1]);
    EXPECT_EQ(b1->Indices[4], b1->Indices[2]);
}

TEST_F(NodeConversion, BuffersSplitAtSixtyThousandVertices)
{
    FbxNode* node = addMeshNode("big");
    FbxMesh* m = node->GetMesh();
    // 70,002 distinct control points in 23,334 separate triangles.
    for (int t = 0; t < 23334; ++t) {
        // Every position is different, so no vertices merge and the counts below are exact.
        for (int i = 0; i < 3; ++i)
            m->AddControlPoint(FbxVector4(t, i, 0));
        m->AddPolygon({3 * t, 3 * t + 1, 3 * t + 2});
    }
    convert();
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    // 60,000 is a multiple of three, so 20,000 whole triangles fill the first buffer and the other
    // 3,334 give 10,002 vertices.
    EXPECT_EQ(mesh->getSkinBuffers()[0]->StandardVertices.size(), 60000u);
    EXPECT_EQ(mesh->getSkinBuffers()[1]->StandardVertices.size(), 10002u);
    // Indices count from the start of their own buffer, so they begin at 0 again after the split.
    EXPECT_EQ(mesh->getSkinBuffers()[1]->Indices[0], 0u);
}

TEST_F(NodeConversion, LambertMaterialsColourTheVertices)
{
    FbxNode* node = addMeshNode("red");
    FbxMesh* m = node->GetMesh();
    for (int i = 0; i < 3; ++i)
        m->AddControlPoint(FbxVector4(i, 0, 0));
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(manager, "m");
    // Opacity is 1 - 0.5 = 0.5, giving alpha 127, and it scales the colour as well: red 1 * 0.5
    // gives 127, green 0.5 * 0.5 = 0.25 gives 63.75, cut to 63.
    lambert->SetProperty("DiffuseColor", FbxDouble3(1, 0.5, 0));
    lambert->SetProperty("TransparentColor", FbxDouble3(1, 1, 1));
    lambert->SetProperty("TransparencyFactor", 0.5);
    node->AddMaterial(lambert);
    m->AddPolygon({0, 1, 2});
    convert();
    const vela::video::SColor c = mesh->getSkinBuffers()[0]->StandardVertices[0].Color;
    EXPECT_EQ(c.getAlpha(), 127u);
    EXPECT_EQ(c.getRed(), 127u);
    EXPECT_EQ(c.getGreen(), 63u);
    EXPECT_EQ(c.getBlue(), 0u);
}

TEST_F(NodeConversion, StaticNodesGetOneRigidJointOnTheirOwnBuffers)
{
    FbxNode* first = addMeshNode("first");
    FbxNode* second = addMeshNode("second");
    // The arguments are translation, rotation and scale. The two nodes differ in translation and
    // scale, so swapped joints would show.
    first->SetLocalTransform(FbxAMatrix(FbxVector4(1, 0, 0), FbxVector4(0, 0, 0), FbxVector4(1, 1, 1)));
    second->SetLocalTransform(FbxAMatrix(FbxVector4(0, 2, 0), FbxVector4(0, 0, 0), FbxVector4(2, 2, 2)));
    for (FbxNode* n : {first, second}) {
        for (int i = 0; i < 3; ++i)
            n->GetMesh()->AddControlPoint(FbxVector4(i, 0, 0));
        n->GetMesh()->AddPolygon({0, 1, 2});
    }
    convert();
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    ASSERT_EQ(mesh->getJointCount(), 2u);
    for (vela::u32 j = 0; j < 2; ++j) {
        const ISkinnedMesh::SJoint* joint = mesh->getJoints()[j];
        // Without any take a joint still gets one key at frame 0, which holds its place.
        ASSERT_EQ(joint->PositionKeys.size(), 1u);
        EXPECT_EQ(joint->PositionKeys[0].Frame, 0.0f);
        // One weight for each vertex of the node's triangle, at full strength, so the whole buffer
        // follows its joint rigidly.
        ASSERT_EQ(joint->Weights.size(), 3u);
        for (const ISkinnedMesh::SWeight& w : joint->Weights) {
            // Each node's weights name its own buffer.
            EXPECT_EQ(w.BufferId, j);
            EXPECT_EQ(w.Strength, 1.0f);
        }
    }
    // The keys hold the global transforms, mirrored on X.
    EXPECT_FLOAT_EQ(mesh->getJoints()[0]->PositionKeys[0].Position.X, -1.0f);
    EXPECT_FLOAT_EQ(mesh->getJoints()[1]->PositionKeys[0].Position.Y, 2.0f);
    EXPECT_FLOAT_EQ(mesh->getJoints()[1]->ScaleKeys[0].Scale.Z, 2.0f);
}

TEST_F(NodeConversion, ClustersBecomeNamedJointsWithWeightsFromTheirFirstKey)
{
    FbxNode* node = addMeshNode("body");
    FbxMesh* m = node->GetMesh();
    for (int i = 0; i < 4; ++i)
        m->AddControlPoint(FbxVector4(i, 0, 0));
    m->AddPolygon({0, 1, 2});
    m->AddPolygon({1, 2, 3});
    FbxSkin* skin = FbxSkin::Create(manager, "");
    m->AddDeformer(skin);
    // The first cluster has no name, so its joint must take the name of the linked node, bone0.
    const char* names[3] = {"", "c1", "c2"};
    std::vector<FbxNode*> bones;
    for (int c = 0; c < 3; ++c) {
        FbxNode* bone = scene->createNode(("bone" + std::to_string(c)).c_str());
        scene->GetRootNode()->AddChild(bone);
        bones.push_back(bone);
        FbxCluster* cluster = FbxCluster::Create(manager, names[c]);
        cluster->SetLink(bone);
        // Cluster c holds only control point c, with weights 0.25, 0.5 and 0.75, so a weight given
        // to the wrong joint is noticed.
        cluster->AddControlPointIndex(c, 0.25 * (c + 1));
        skin->AddCluster(cluster);
    }
    // Only the second bone is animated, yet all three joints are expected to have keys at frames
    // 0, 10 and 20.
    addStack("move", {0, 10, 20}, bones[1], 20);
    convert();
    ASSERT_EQ(mesh->getJointCount(), 3u);
    EXPECT_STREQ(mesh->getJoints()[0]->Name.c_str(), "bone0");
    EXPECT_STREQ(mesh->getJoints()[1]->Name.c_str(), "c1");
    EXPECT_STREQ(mesh->getJoints()[2]->Name.c_str(), "c2");
    for (vela::u32 j = 0; j < 3; ++j) {
        EXPECT_EQ(mesh->getJoints()[j]->PositionKeys.size(), 3u);
        EXPECT_EQ(mesh->getJoints()[j]->RotationKeys.size(), 3u);
    }
    EXPECT_FLOAT_EQ(mesh->getJoints()[1]->PositionKeys[2].Frame, 20.0f);
    // Control point 1 stands in both triangles but is one vertex: one weight.
    ASSERT_EQ(mesh->getJoints()[1]->Weights.size(), 1u);
    // Control point 1 became vertex 1 as the second corner of the first triangle; the second
    // triangle reuses it.
    EXPECT_EQ(mesh->getJoints()[1]->Weights[0].VertexId, 1u);
    EXPECT_FLOAT_EQ(mesh->getJoints()[1]->Weights[0].Strength, 0.5f);
    // The animated bone moves its joint: the curve of take "move" drives X.
    EXPECT_FLOAT_EQ(mesh->getJoints()[1]->PositionKeys[1].Position.X, -10.0f);
}

}  // namespace
