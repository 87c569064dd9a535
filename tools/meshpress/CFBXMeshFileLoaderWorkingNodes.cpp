// Node tree to mesh buffers, root joints with keys, and weights.
#include "tools/meshpress/CFBXMeshFileLoaderWorking.h"

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/skinned/CSkinnedMesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace meshpress {

namespace {

// A buffer is finished once it holds this many vertices (indices stay 16-bit).
const std::size_t kBufferVertexLimit = 60000;

// Cuts off the fraction and keeps the low 8 bits, as byteOf does for material colours: 0.75 gives
// 191.
vela::u32 channelByte(double value)
{
    return static_cast<vela::u32>(static_cast<int>(value * 255.0)) & 0xFFu;
}

// The parts must already be below 256, or they would spill into the neighbouring channel.
// channelByte guarantees that. Example: 255, 128, 0, 16 gives 0xFF800010.
vela::u32 packColor(vela::u32 a, vela::u32 r, vela::u32 g, vela::u32 b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

bool near(float a, float b)
{
    // The tolerance is absolute, which suits normals and texture coordinates of ordinary size.
    return std::fabs(a - b) <= 0.000001f;
}

// Positions are not compared: the caller only passes corners of the same control point, whose
// positions are equal. A new per-corner attribute would have to be added here, or corners that
// differ in it would be merged.
bool sameCornerData(const vela::video::S3DVertex& a, const vela::video::S3DVertex& b)
{
    return near(a.TCoords.X, b.TCoords.X) && near(a.TCoords.Y, b.TCoords.Y) && a.Color.color == b.Color.color &&
           near(a.Normal.X, b.Normal.X) && near(a.Normal.Y, b.Normal.Y) && near(a.Normal.Z, b.Normal.Z);
}

// The vertex colour of a Lambert (or Phong) material; false for others.
bool materialColor(FbxSurfaceMaterial* material, vela::video::SColor& out)
{
    // The cast also yields null for a missing material, and out then stays untouched.
    FbxSurfaceLambert* lambert = dynamic_cast<FbxSurfaceLambert*>(material);
    if (!lambert)
        return false;
    const FbxDouble3 d = lambert->GetDouble3("DiffuseColor");
    const FbxDouble3 t = lambert->GetDouble3("TransparentColor");
    const double f = lambert->GetDouble("TransparencyFactor");
    // With transparent colour (1, 0, 0) and factor 1, l is 0.3, so alpha becomes 178 and the red
    // channel drops to 0.
    const double l = 0.3 * t[0] * f + 0.59 * t[1] * f + 0.11 * t[2] * f;
    out = vela::video::SColor(packColor(channelByte(1 - l), channelByte((1 - t[0] * f) * d[0]),
                                        channelByte((1 - t[1] * f) * d[1]), channelByte((1 - t[2] * f) * d[2])));
    return true;
}

}  // namespace

FbxAMatrix CFBXMeshFileLoaderWorking::computeGeometricTransform(FbxNode* node)
{
    // Without a node the default matrix, the identity, leaves the cluster's transform unchanged.
    if (!node)
        return FbxAMatrix();
    return FbxAMatrix(node->GetGeometricTranslation(FbxNode::eSourcePivot),
                      node->GetGeometricRotation(FbxNode::eSourcePivot),
                      node->GetGeometricScaling(FbxNode::eSourcePivot));
}

// Read from right to left, the product takes a point from mesh space to its place at bind time,
// then into the link's own space, then to where the link stands at the given time. If the link has
// not moved since binding, its two matrices cancel out. The cluster must have a link, which
// convertJoints checks beforehand.
FbxAMatrix CFBXMeshFileLoaderWorking::computeClusterMatrices(FbxCluster* cluster, FbxMesh* mesh, FbxTime time,
                                                             FbxAnimStack* stack)
{
    FbxAMatrix transform, transformLink;
    cluster->GetTransformMatrix(transform);
    const FbxAMatrix referenceAtBind = transform * computeGeometricTransform(mesh->GetNode(0));
    cluster->GetTransformLinkMatrix(transformLink);
    FbxNode* link = cluster->GetLink();
    FbxScene* scene = link->GetScene() ? link->GetScene() : fbxScene;
    FbxAMatrix linkNow;
    if (scene) {
        // The evaluator works on the current stack, so the take has to be selected before the
        // transform is read. Otherwise the keys would come from whichever take was selected last.
        scene->SetCurrentAnimationStack(stack);
        linkNow = scene->GetAnimationEvaluator()->GetNodeGlobalTransform(link, time, FbxNode::eSourcePivot, false, false);
    }
    // An identity reference keeps the result in scene space. That fits the joints, which
    // convertJoints creates without a parent.
    const FbxAMatrix referenceNow;
    return (referenceNow.Inverse() * linkNow) * (transformLink.Inverse() * referenceAtBind);
}

// Moves the collected corners into a new buffer of the skinned or the static mesh and leaves both
// vectors empty. The dummy take makes isAnimated() true for scenes without animation too, so the
// static mesh is used only when there are neither clusters nor key lists.
void CFBXMeshFileLoaderWorking::flushMeshBuffer(std::vector<vela::video::S3DVertex>& vertices,
                                                std::vector<vela::u16>& indices)
{
    if (isAnimated()) {
        ensureSkinnedMesh();
        vela::scene::SSkinMeshBuffer* buffer = skinnedMesh->addSkinBuffer();
        buffer->StandardVertices.reallocate(static_cast<vela::u32>(vertices.size()));
        for (const vela::video::S3DVertex& v : vertices)
            buffer->StandardVertices.push_back(v);
        buffer->Indices.reallocate(static_cast<vela::u32>(indices.size()));
        for (vela::u16 i : indices)
            buffer->Indices.push_back(i);
    } else {
        vela::scene::SMeshBuffer* buffer = new vela::scene::SMeshBuffer();
        buffer->append(vertices.data(), static_cast<vela::u32>(vertices.size()), indices.data(),
                       static_cast<vela::u32>(indices.size()));
        buffer->recalculateBoundingBox();
        if (!staticMesh)
            staticMesh = new vela::scene::SMesh();
        staticMesh->addMeshBuffer(buffer);
        // Gives up the reference held since new; the static mesh keeps the buffer.
        buffer->drop();
        staticMesh->recalculateBoundingBox();
    }
    // Must happen before recordBuffer, which takes bufferCount - 1 as the number of the buffer
    // just made.
    ++bufferCount;
    // Swapping with an empty vector also releases the memory. The caller relies on the vectors
    // being empty, since the next vertex index is vertices.size() and has to restart at 0.
    std::vector<vela::video::S3DVertex>().swap(vertices);
    std::vector<vela::u16>().swap(indices);
}

// Converts a node's mesh, then its children, so buffers follow the tree depth first. Polygons are
// grouped by material and their corners collected into vertices and indices. A buffer is flushed
// when the material changes, when the size limit is reached and at the end. Joints are added once
// the node's buffers exist.
void CFBXMeshFileLoaderWorking::convertNodeTree(FbxNode* node)
{
    if (!node)
        return;
    FbxMesh* mesh = node->GetMesh();
    if (mesh) {
        // Reset for each mesh, because isAnimated() reads it and a count left from the previous
        // node would steer this one to the wrong mesh.
        clusterCount = 0;
        FbxSkin* skin = mesh->GetDeformerCount(FbxDeformer::eSkin) > 0 ? mesh->GetDeformer(0, FbxDeformer::eSkin)
                                                                         : nullptr;
        if (skin)
            clusterCount = skin->GetClusterCount();

        // Polygons sorted by material, then by polygon index.
        const int polygonCount = mesh->GetPolygonCount();
        std::vector<std::pair<int, int>> order;  // (material, polygon)
        std::vector<int> materialIndices;
        // Material indices count only if there is exactly one per polygon. Otherwise the whole
        // mesh uses material 0.
        const bool perPolygon = mesh->GetMaterialIndices(&materialIndices) &&
                                static_cast<int>(materialIndices.size()) == polygonCount;
        for (int p = 0; p < polygonCount; ++p)
            order.emplace_back(perPolygon ? materialIndices[p] : 0, p);
        // Brings the polygons of one material together, so a material normally needs one buffer.
        // Indices 1, 0, 1 become (0, 1), (1, 0), (1, 2).
        std::sort(order.begin(), order.end());

        if (!order.empty()) {
            int currentMaterial = order[0].first;
            std::vector<int> materialsUsed{currentMaterial};
            std::vector<vela::video::S3DVertex> vertices;
            std::vector<vela::u16> indices;
            std::vector<int> cpList;
            std::unordered_map<int, int> firstPosition;  // control point -> first vertex of it in cpList
            // One list for each finished buffer, in buffer order: entry v is the control point
            // behind vertex v. convertJoints uses them to turn cluster weights into vertex
            // weights.
            std::vector<std::vector<int>> cpLists;

            const FbxDouble3 g = node->GeometricTranslation();
            const FbxVector4* controlPoints = mesh->GetControlPoints();
            const int controlPointCount = mesh->GetControlPointsCount();
            FbxLayer* layer = mesh->GetLayerCount() > 0 ? mesh->GetLayer(0) : nullptr;
            const FbxLayerElementUV* uvs = layer ? layer->GetUVs(FbxLayerElement::eTextureDiffuse) : nullptr;
            const FbxLayerElementVertexColor* colors = layer ? layer->GetVertexColors() : nullptr;
            vela::video::SColor previousColor(0xFFFFFFFFu);
            // The Lambert colour of the current material, worked out once per material.
            int colorMaterial = -1;
            bool hasMaterialColor = false;
            vela::video::SColor cachedColor(0xFFFFFFFFu);

            auto recordBuffer = [&]() {
                // The waiting buffer is entered first, because convertMaterialTextures looks it up
                // there. This has to run before currentMaterial changes, or the buffer would get
                // the next material's texture and colours.
                nodeBuffers[node].push_back(bufferCount - 1);
                convertMaterialTextures(node, materialsUsed, currentMaterial);
            };
            // cpList and firstPosition describe the buffer being filled, so they are cleared
            // together with each flush. The old list is kept only where keep asks for it.
            auto startNewList = [&](bool keep) {
                if (keep)
                    cpLists.push_back(cpList);
                cpList.clear();
                firstPosition.clear();
            };

            for (std::size_t i = 0; i < order.size(); ++i) {
                const int p = order[i].second;
                const int size = mesh->GetPolygonSize(p);
                for (int j = 0; j < size; ++j) {
                    const int c = mesh->GetPolygonVertex(p, j);
                    vela::video::S3DVertex vertex;
                    // A control point number out of range gives a point at the origin instead of a
                    // read outside the array.
                    FbxVector4 point = c >= 0 && c < controlPointCount ? controlPoints[c] : FbxVector4();
                    const double px = static_cast<float>(point[0]), py = static_cast<float>(point[1]),
                                 pz = static_cast<float>(point[2]);
                    // The geometric translation is added and X is mirrored afterwards: x = 2 with
                    // an offset of 1 becomes -3. The normal below and the position keys in
                    // convertJoints are mirrored on the same axis.
                    vertex.Pos.set(static_cast<float>(-px - g[0]), static_cast<float>(py + g[1]),
                                   static_cast<float>(pz + g[2]));
                    FbxVector4 n;
                    if (mesh->GetPolygonVertexNormal(p, j, n))
                        vertex.Normal.set(static_cast<float>(-n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]));
                    else
                        vertex.Normal.set(0, 0, 0);
                    vertex.TCoords.set(0, 0);
                    if (uvs) {
                        const FbxLayerElement::EMappingMode mode = uvs->GetMappingMode();
                        // Coordinates mapped by control point are looked up by the control point's
                        // number, others through the mesh's index for this corner.
                        const int index = mode == FbxLayerElement::eNone || mode == FbxLayerElement::eByControlPoint
                                              ? c
                                              : mesh->GetTextureUVIndex(p, j, FbxLayerElement::eTextureDiffuse);
                        // A missing coordinate leaves (0, 0). Otherwise V is flipped, so 0.25
                        // becomes 0.75.
                        if (index >= 0 && index < static_cast<int>(uvs->GetDirectArray().size())) {
                            const FbxVector2& uv = uvs->GetDirectArray()[index];
                            vertex.TCoords.set(static_cast<float>(uv[0]), 1.0f - static_cast<float>(uv[1]));
                        }
                    }
                    if (colors) {
                        // The corner's colour by the element's mapping and reference modes.
                        int index = colors->GetMappingMode() == FbxLayerElement::eByControlPoint
                                        ? c
                                        : mesh->GetPolygonVertexIndex(p) + j;
                        // Without direct reference the number found so far is only a position in
                        // the index array. A failed lookup gives -1, which the range check below
                        // turns into opaque white.
                        if (colors->GetReferenceMode() != FbxLayerElement::eDirect)
                            index = index >= 0 && index < static_cast<int>(colors->GetIndexArray().size())
                                        ? colors->GetIndexArray()[index]
                                        : -1;
                        FbxColor color(1, 1, 1, 1);
                        if (index >= 0 && index < static_cast<int>(colors->GetDirectArray().size()))
                            color = colors->GetDirectArray()[index];
                        vertex.Color = vela::video::SColor(packColor(channelByte(color.mAlpha), channelByte(color.mRed),
                                                                     channelByte(color.mGreen), channelByte(color.mBlue)));
                    } else {
                        // Without a Lambert material the previous vertex's colour.
                        if (colorMaterial != currentMaterial) {
                            // Remembering the material also when it has no Lambert colour avoids
                            // repeating the cast for each corner.
                            colorMaterial = currentMaterial;
                            hasMaterialColor = materialColor(node->GetMaterial(currentMaterial), cachedColor);
                        }
                        vertex.Color = hasMaterialColor ? cachedColor : previousColor;
                    }
                    // Starts as opaque white for each mesh and carries over from one material to
                    // the next, so the order of the polygons affects the colours of corners
                    // without a Lambert material.
                    previousColor = vertex.Color;

                    // Corners on one control point share a vertex while their
                    // other data agrees.
                    auto found = firstPosition.find(c);
                    if (found != firstPosition.end() && !vertices.empty()) {
                        // Positions in cpList equal vertex numbers, because both grow by one
                        // together and are emptied together.
                        const int k = std::min(found->second, static_cast<int>(vertices.size()) - 1);
                        if (sameCornerData(vertices[k], vertex)) {
                            indices.push_back(static_cast<vela::u16>(k));
                            continue;
                        }
                    }
                    // Only the first vertex of a control point is remembered and compared. Corners
                    // with normals A, B, B on one point therefore make three vertices.
                    if (found == firstPosition.end())
                        firstPosition.emplace(c, static_cast<int>(cpList.size()));
                    cpList.push_back(c);
                    // The index is taken before the vertex is added, so it names the new one. It
                    // fits 16 bits: the limit is checked after each triangle, so a buffer holds at
                    // most 59999 + 3 vertices.
                    indices.push_back(static_cast<vela::u16>(vertices.size()));
                    vertices.push_back(vertex);
                }

                // Checked between polygons, so a triangle never has corners in two buffers.
                if (vertices.size() >= kBufferVertexLimit) {
                    flushMeshBuffer(vertices, indices);
                    recordBuffer();
                    startNewList(true);
                    // The buffer started now still has the current material, and materialsUsed
                    // needs an entry for it.
                    materialsUsed.push_back(currentMaterial);
                }
                if (i + 1 < order.size() && order[i + 1].first != currentMaterial) {
                    if (!vertices.empty()) {
                        flushMeshBuffer(vertices, indices);
                        // Flush and record come before the switch, since both belong to the old
                        // material.
                        recordBuffer();
                        // Each buffer searches only its own vertices.
                        startNewList(isAnimated());
                        currentMaterial = order[i + 1].first;
                        materialsUsed.push_back(currentMaterial);
                    } else {
                        // Right after a size split nothing waits: the started
                        // buffer takes the new material.
                        currentMaterial = order[i + 1].first;
                        // Replaces the entry added by the split instead of adding one: after a
                        // split in material 0, a change to material 2 turns 0, 0 into 0, 2.
                        materialsUsed.back() = currentMaterial;
                    }
                }
            }
            // The last buffer has no material change after it and is written here. After a split
            // on the very last polygon nothing is left, and no empty buffer is made.
            if (!vertices.empty()) {
                flushMeshBuffer(vertices, indices);
                recordBuffer();
                startNewList(isAnimated());
            }
            // Has to wait for the last flush, because the number of the node's first buffer is
            // worked out from bufferCount.
            if (isAnimated())
                convertJoints(node, mesh, cpLists);
        }
    }
    // Nodes without a mesh are passed through as well, so meshes below them are still found.
    for (int i = 0; i < node->GetChildCount(); ++i)
        convertNodeTree(node->GetChild(i));
}

// Gives the node's buffers their joints: one for each cluster or, without clusters, one for each
// take standing for the node itself. Key frames use the same frame line as the loops from
// collectAnimationTakes, and weights link the joints to the vertices listed in cpLists.
void CFBXMeshFileLoaderWorking::convertJoints(FbxNode* node, FbxMesh* mesh, const std::vector<std::vector<int>>& cpLists)
{
    ensureSkinnedMesh();
    FbxSkin* skin = mesh->GetDeformerCount(FbxDeformer::eSkin) > 0 ? mesh->GetDeformer(0, FbxDeformer::eSkin) : nullptr;
    FbxScene* scene = node->GetScene() ? node->GetScene() : fbxScene;
    const int takeCount = static_cast<int>(takeKeyTimes.size());
    const int jointCount = clusterCount > 0 ? clusterCount : takeCount;
    std::vector<vela::scene::ISkinnedMesh::SJoint*> joints;
    for (int j = 0; j < jointCount; ++j)
        joints.push_back(skinnedMesh->addJoint(nullptr));

    // The node's buffers are the last cpLists.size() ones of the mesh.
    const int firstBuffer = bufferCount - static_cast<int>(cpLists.size());
    // Per buffer: control point -> its vertices in order.
    std::vector<std::unordered_map<int, std::vector<int>>> verticesOf(cpLists.size());
    // A control point can stand behind several vertices. The list 7, 3, 7 gives vertices 0 and 2
    // for point 7, and vertex 1 for point 3.
    for (std::size_t b = 0; b < cpLists.size(); ++b)
        for (std::size_t v = 0; v < cpLists[b].size(); ++v)
            verticesOf[b][cpLists[b][v]].push_back(static_cast<int>(v));

    for (int k = 0; k < takeCount; ++k) {
        const std::vector<FbxTime>& times = takeKeyTimes[k];
        if (times.empty())
            continue;
        FbxAnimStack* stack = scene ? scene->GetAnimStack(k) : nullptr;
        FbxTime frameDuration(1);
        if (stack) {
            int64_t frames = stack->ReferenceStop.GetFrameCount();
            // Avoids dividing by zero for a take that stops at frame 0. The check on the duration
            // below protects the frame calculation in the same way.
            if (frames == 0)
                frames = 1;
            // The length of one frame comes from the take itself: a stop at 2 seconds and frame 60
            // gives 1/30 second.
            frameDuration = stack->ReferenceStop / frames;
            if (frameDuration.Get() == 0)
                frameDuration = FbxTime(1);
        }
        // Same placement as the loop: if the previous take ends at frame 30, this one starts at
        // 31.
        const double offset = k == 0 ? 0.0 : static_cast<double>(loopEnd(takeNames[k - 1]) + 1);
        for (std::size_t m = 0; m < times.size(); ++m) {
            // Measured from the take's first key, so that key lands exactly on the offset. A key
            // half a second later, at 30 frames per second and offset 31, gets frame 46.
            const float frame =
                static_cast<float>((times[m] - times[0]).GetSecondDouble() / frameDuration.GetSecondDouble() + offset);
            for (int j = 0; j < jointCount; ++j) {
                vela::scene::ISkinnedMesh::SJoint* joint = joints[j];
                FbxCluster* cluster = skin ? skin->GetCluster(j) : nullptr;
                // Such a joint stays without name, keys and weights, but it still exists, so joint
                // j keeps matching cluster j.
                if (cluster && !cluster->GetLink())
                    continue;
                FbxAMatrix key;
                if (cluster) {
                    joint->Name = cluster->GetName()[0] ? cluster->GetName() : cluster->GetLink()->GetName();
                    key = computeClusterMatrices(cluster, mesh, times[m], stack);
                } else if (scene) {
                    // Without a cluster the node's own movement becomes the key. With no scene
                    // either, the key stays the identity.
                    scene->SetCurrentAnimationStack(stack);
                    key = scene->GetAnimationEvaluator()->GetNodeGlobalTransform(node, times[m], FbxNode::eSourcePivot,
                                                                                 false, false);
                }
                FbxVector4 t, shearing, s;
                FbxQuaternion q;
                double sign;
                // Only translation, rotation and scale become keys; shearing and sign are not
                // carried over.
                key.GetElements(t, q, shearing, s, sign);
                // The local matrix stays neutral because the keys hold the whole transform.
                joint->LocalMatrix.makeIdentity();
                vela::scene::ISkinnedMesh::SPositionKey* pk = skinnedMesh->addPositionKey(joint);
                pk->Frame = frame;
                // X is negated to match the mirrored vertices, and the rotation's x below changes
                // sign with it. Changing one of them alone would move the mesh away from its
                // joints.
                pk->Position.set(static_cast<float>(-t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]));
                vela::scene::ISkinnedMesh::SScaleKey* sk = skinnedMesh->addScaleKey(joint);
                sk->Frame = frame;
                sk->Scale.set(static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]));
                vela::scene::ISkinnedMesh::SRotationKey* rk = skinnedMesh->addRotationKey(joint);
                rk->Frame = frame;
                rk->Rotation = vela::core::quaternion(static_cast<float>(-q[0]), static_cast<float>(q[1]),
                                                      static_cast<float>(q[2]), static_cast<float>(q[3]));

                // Weights do not depend on time, so they are added at the first key of the first
                // take only. Repeating this for later keys would pile up duplicates.
                if (cluster && k == 0 && m == 0) {
                    const int count = cluster->GetControlPointIndicesCount();
                    const int* cps = cluster->GetControlPointIndices();
                    const double* weights = cluster->GetControlPointWeights();
                    for (int i = 0; i < count; ++i)
                        for (std::size_t b = 0; b < verticesOf.size(); ++b) {
                            // The same control point can occur in several buffers, so each of them
                            // is searched, and each vertex found gets the full strength.
                            auto it = verticesOf[b].find(cps[i]);
                            if (it == verticesOf[b].end())
                                continue;
                            for (int v : it->second) {
                                vela::scene::ISkinnedMesh::SWeight* w = skinnedMesh->addWeight(joint);
                                // Weights need buffer numbers of the whole mesh: with 5 buffers so
                                // far and 2 lists, list 0 belongs to buffer 3 and list 1 to buffer
                                // 4.
                                w->BufferId = static_cast<vela::u16>(firstBuffer + static_cast<int>(b));
                                w->VertexId = static_cast<vela::u32>(v);
                                w->Strength = static_cast<float>(weights[i]);
                            }
                        }
                }
                // A joint standing for the node moves all of its vertices.
                if (!cluster && joint->Weights.empty()) {
                    // Runs at the joint's first key only, since its weights are no longer empty
                    // afterwards. Strength 1 makes the vertices follow the joint rigidly.
                    for (std::size_t b = 0; b < cpLists.size(); ++b)
                        for (std::size_t v = 0; v < cpLists[b].size(); ++v) {
                            vela::scene::ISkinnedMesh::SWeight* w = skinnedMesh->addWeight(joint);
                            w->BufferId = static_cast<vela::u16>(firstBuffer + static_cast<int>(b));
                            w->VertexId = static_cast<vela::u32>(v);
                            w->Strength = 1.0f;
                        }
                }
            }
        }
    }
}

}  // namespace meshpress
