// The importer: Assimp reads the file, this builds the FbxScene from it.
#include "tools/meshpress/FbxLayer.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/ProgressHandler.hpp>
#include <assimp/material.h>
#include <assimp/metadata.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace meshpress {

namespace {

// Passes Assimp's progress on to the caller's callback, multiplied by 100: 0.5 arrives as 50. A
// negative value means that the progress is unknown and is not forwarded. Without a callback the
// answer is true, to go on.
class ProgressForwarder : public Assimp::ProgressHandler {
public:
    ProgressForwarder(FbxProgressCallback callback, void* args) : callback(callback), args(args) {}
    bool Update(float percentage) override
    {
        if (percentage < 0)
            return true;
        return callback ? callback(args, percentage * 100.0f, "") : true;
    }

private:
    FbxProgressCallback callback;
    void* args;
};

FbxAMatrix toMatrix(const aiMatrix4x4& a)
{
    FbxAMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.set(r, c, a[r][c]);
    return m;
}

// Assimp's AI_MATKEY_ macros expand to key, type and index, which is why these three are
// parameters and calls appear to pass a single argument. A material without the colour gives the
// fallback.
FbxDouble3 colorOf(const aiMaterial* material, const char* key, unsigned type, unsigned index, const FbxDouble3& fallback)
{
    aiColor3D c;
    if (material->Get(key, type, index, c) == AI_SUCCESS)
        return FbxDouble3(c.r, c.g, c.b);
    return fallback;
}

bool floatOf(const aiMaterial* material, const char* key, unsigned type, unsigned index, double& out)
{
    ai_real v;
    if (material->Get(key, type, index, v) != AI_SUCCESS)
        return false;
    out = v;
    return true;
}

// A metadata value stored as either type A or type B.
template <class A, class B, class Out>
bool metaValue(const aiMetadata* meta, const char* key, Out& out)
{
    // Assimp's Get fails when the stored type differs from the requested one, so a second type is
    // tried. out is untouched on failure, which lets readSettings preload its defaults.
    A a;
    B b;
    if (meta && meta->Get(key, a))
        out = static_cast<Out>(a);
    else if (meta && meta->Get(key, b))
        out = static_cast<Out>(b);
    else
        return false;
    return true;
}

bool metaInt(const aiMetadata* meta, const char* key, int& out)
{
    return metaValue<int32_t, uint64_t>(meta, key, out);
}

bool metaDouble(const aiMetadata* meta, const char* key, double& out)
{
    return metaValue<double, float>(meta, key, out);
}

// Exact float bits of a position.
struct PositionKey {
    // Comparing bits and not values makes the key fit for hashing: equal keys have equal bits, and
    // even a NaN equals itself. 0.0 and -0.0 count as different positions.
    uint32_t x, y, z;
    bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PositionHash {
    std::size_t operator()(const PositionKey& k) const
    {
        uint64_t h = k.x * 0x9E3779B97F4A7C15ULL;
        h ^= (h >> 29) + k.y * 0xBF58476D1CE4E5B9ULL;
        h ^= (h >> 31) + k.z * 0x94D049BB133111EBULL;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

PositionKey keyOf(const aiVector3D& p)
{
    PositionKey k;
    std::memcpy(&k.x, &p.x, 4);
    std::memcpy(&k.y, &p.y, 4);
    std::memcpy(&k.z, &p.z, 4);
    return k;
}

// Builds the contents of an FbxScene from an imported aiScene. build() is meant for one call on
// one object: the lookup tables filled while nodes and meshes are built serve the later steps. The
// aiScene is only read and must outlive the builder.
class SceneBuilder {
public:
    SceneBuilder(const aiScene* source, FbxScene* scene) : source(source), scene(scene), manager(scene->GetFbxManager()) {}

    void build()
    {
        readSettings();
        FbxNode* root = scene->GetRootNode();
        if (source->mRootNode) {
            root->SetName(source->mRootNode->mName.C_Str());
            root->SetLocalTransform(toMatrix(source->mRootNode->mTransformation));
            nodes[source->mRootNode->mName.C_Str()] = root;
            // The whole node tree is built before the first mesh, because a bone may name a node
            // anywhere in the tree and clusters look their link up in nodes. Animations come last
            // and find their targets in the same table.
            buildChildren(source->mRootNode, root);
            // The root is not in nodeOf, so its own mesh is built by this direct call; buildMeshes
            // covers its descendants.
            buildMesh(source->mRootNode, root);
            buildMeshes(source->mRootNode);
        }
        buildAnimations();
    }

private:
    void readSettings()
    {
        double unit = 1.0;
        if (metaDouble(source->mMetaData, "UnitScaleFactor", unit) && unit > 0)
            scene->GetGlobalSettings().SetSystemUnit(FbxSystemUnit(unit));
        // Defaults are Y up, Z front and X as the third axis, all positive. They fill in single
        // missing entries, but the axis system is set only when UpAxis itself was found.
        int up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
        const bool any = metaInt(source->mMetaData, "UpAxis", up);
        metaInt(source->mMetaData, "UpAxisSign", upSign);
        metaInt(source->mMetaData, "FrontAxis", front);
        metaInt(source->mMetaData, "FrontAxisSign", frontSign);
        metaInt(source->mMetaData, "CoordAxis", coord);
        metaInt(source->mMetaData, "CoordAxisSign", coordSign);
        if (any)
            scene->GetGlobalSettings().SetAxisSystem(FbxAxisSystem(up, upSign, front, frontSign, coord, coordSign));
    }

    void buildChildren(const aiNode* from, FbxNode* to)
    {
        for (unsigned i = 0; i < from->mNumChildren; ++i) {
            const aiNode* child = from->mChildren[i];
            FbxNode* node = scene->createNode(child->mName.C_Str());
            node->SetLocalTransform(toMatrix(child->mTransformation));
            // emplace keeps the first node of a name, so a later namesake is reachable only
            // through nodeOf, which is keyed by the aiNode itself.
            nodes.emplace(child->mName.C_Str(), node);
            nodeOf[child] = node;
            to->AddChild(node);
            buildChildren(child, node);
        }
    }

    void buildMeshes(const aiNode* from)
    {
        for (unsigned i = 0; i < from->mNumChildren; ++i) {
            const aiNode* child = from->mChildren[i];
            buildMesh(child, nodeOf[child]);
            buildMeshes(child);
        }
    }

    // Materials are made on first use and cached by index, so nodes that share an Assimp material
    // share the object. An index outside the material list gives null, which is cached too.
    FbxSurfaceMaterial* materialOf(unsigned index)
    {
        auto it = materials.find(index);
        if (it != materials.end())
            return it->second;
        FbxSurfaceMaterial* material = nullptr;
        if (index < source->mNumMaterials) {
            const aiMaterial* m = source->mMaterials[index];
            aiString name;
            m->Get(AI_MATKEY_NAME, name);
            int shading = aiShadingMode_Gouraud;
            m->Get(AI_MATKEY_SHADING_MODEL, shading);
            double shininess = 0;
            const bool hasShininess = floatOf(m, AI_MATKEY_SHININESS, shininess);
            aiColor3D specular;
            const bool hasSpecular = m->Get(AI_MATKEY_COLOR_SPECULAR, specular) == AI_SUCCESS;
            // A material with a shininess or specular colour is treated as Phong even when its
            // shading model says otherwise, because only the Phong branch below stores those
            // values.
            const bool phong = shading == aiShadingMode_Phong || shading == aiShadingMode_Blinn || hasShininess ||
                               hasSpecular;
            FbxSurfaceLambert* lambert = phong ? FbxSurfacePhong::Create(manager, name.C_Str())
                                               : FbxSurfaceLambert::Create(manager, name.C_Str());
            lambert->SetProperty("AmbientColor", colorOf(m, AI_MATKEY_COLOR_AMBIENT, FbxDouble3(0, 0, 0)));
            lambert->SetProperty("DiffuseColor", colorOf(m, AI_MATKEY_COLOR_DIFFUSE, FbxDouble3(0.8, 0.8, 0.8)));
            lambert->SetProperty("EmissiveColor", colorOf(m, AI_MATKEY_COLOR_EMISSIVE, FbxDouble3(0, 0, 0)));
            double opacity = 1.0;
            floatOf(m, AI_MATKEY_OPACITY, opacity);
            // Transparency is stored as the opposite of opacity over a white transparent colour:
            // opacity 0.25 gives a factor of 0.75, and a missing opacity gives 0.
            lambert->SetProperty("TransparentColor", FbxDouble3(1, 1, 1));
            lambert->SetProperty("TransparencyFactor", 1.0 - opacity);
            if (phong) {
                lambert->SetProperty("SpecularColor", colorOf(m, AI_MATKEY_COLOR_SPECULAR, FbxDouble3(0, 0, 0)));
                double strength = 1.0;
                floatOf(m, AI_MATKEY_SHININESS_STRENGTH, strength);
                lambert->SetProperty("SpecularFactor", strength);
                lambert->SetProperty("ShininessExponent", shininess);
            }
            FbxProperty diffuse = lambert->FindProperty("DiffuseColor");
            for (unsigned t = 0; t < m->GetTextureCount(aiTextureType_DIFFUSE); ++t) {
                aiString path;
                if (m->GetTexture(aiTextureType_DIFFUSE, t, &path) != AI_SUCCESS)
                    continue;
                FbxFileTexture* texture = FbxFileTexture::Create(manager, path.C_Str());
                texture->SetFileName(path.C_Str());
                diffuse.ConnectSrcObject(texture);
            }
            material = lambert;
        }
        materials[index] = material;
        return material;
    }

    FbxAMatrix staticGlobal(const aiNode* node)
    {
        // m starts as the identity and each parent is multiplied on the left, giving root * ... *
        // parent * node. Animation is not applied, so this is the node's rest placement in the
        // scene.
        aiMatrix4x4 m;
        for (const aiNode* n = node; n; n = n->mParent)
            m = n->mTransformation * m;
        return toMatrix(m);
    }

    // The node's Assimp meshes merged into one mesh.
    void buildMesh(const aiNode* from, FbxNode* to)
    {
        if (!from->mNumMeshes)
            return;
        FbxMesh* mesh = FbxMesh::Create(manager, from->mName.C_Str());
        FbxLayer* layer = mesh->CreateLayer();
        FbxLayerElementMaterial* materialElement = layer->CreateMaterials();
        materialElement->SetMappingMode(FbxLayerElement::eByPolygon);
        materialElement->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        // Layer elements are shared by the whole merged mesh, so one is made as soon as a single
        // part has the data; parts without it get filler values below.
        bool anyNormals = false, anyUVs = false, anyColors = false;
        for (unsigned i = 0; i < from->mNumMeshes; ++i) {
            const aiMesh* m = source->mMeshes[from->mMeshes[i]];
            anyNormals = anyNormals || m->HasNormals();
            anyUVs = anyUVs || m->HasTextureCoords(0);
            anyColors = anyColors || m->HasVertexColors(0);
        }
        FbxLayerElementNormal* normals = anyNormals ? layer->CreateNormals() : nullptr;
        FbxLayerElementUV* uvs = anyUVs ? layer->CreateUVs() : nullptr;
        FbxLayerElementVertexColor* colors = anyColors ? layer->CreateVertexColors() : nullptr;
        if (normals)
            normals->SetReferenceMode(FbxLayerElement::eDirect);
        // Upper bounds for the reservations: faces with fewer than three corners are counted here
        // but skipped below.
        std::size_t corners = 0, faces = 0;
        for (unsigned i = 0; i < from->mNumMeshes; ++i) {
            const aiMesh* m = source->mMeshes[from->mMeshes[i]];
            faces += m->mNumFaces;
            for (unsigned f = 0; f < m->mNumFaces; ++f)
                corners += m->mFaces[f].mNumIndices;
        }
        mesh->reserve(corners, faces);
        materialElement->GetIndexArray().reserve(faces);
        if (normals)
            normals->GetDirectArray().reserve(corners);
        if (uvs) {
            uvs->GetDirectArray().reserve(corners);
            uvs->GetIndexArray().reserve(corners);
        }
        if (colors) {
            colors->GetDirectArray().reserve(corners);
            colors->GetIndexArray().reserve(corners);
        }
        std::vector<int> faceCorners;
        // Vertices that were split for different normals or UVs share a control point when their
        // positions match bit for bit. A cube given as 24 vertices ends up with 8 control points.
        // The table spans all parts of the node, so touching parts are joined as well.
        std::unordered_map<PositionKey, int, PositionHash> controlPoints;
        controlPoints.reserve(corners);
        // Maps Assimp's material index to the slot AddMaterial returned on this node: parts with
        // materials 4, 7 and 4 add two materials, and the third part reuses the first slot.
        std::map<unsigned, int> slots;
        std::map<std::string, FbxCluster*> clusters;
        FbxSkin* skin = nullptr;
        const FbxAMatrix meshGlobal = staticGlobal(from);
        for (unsigned i = 0; i < from->mNumMeshes; ++i) {
            const aiMesh* m = source->mMeshes[from->mMeshes[i]];
            auto slot = slots.find(m->mMaterialIndex);
            if (slot == slots.end()) {
                FbxSurfaceMaterial* material = materialOf(m->mMaterialIndex);
                slot = slots.emplace(m->mMaterialIndex, to->AddMaterial(material)).first;
            }
            std::vector<int> cpOf(m->mNumVertices);
            for (unsigned v = 0; v < m->mNumVertices; ++v) {
                const aiVector3D& p = m->mVertices[v];
                auto it = controlPoints.find(keyOf(p));
                if (it == controlPoints.end())
                    it = controlPoints.emplace(keyOf(p), mesh->AddControlPoint(FbxVector4(p.x, p.y, p.z, 1))).first;
                cpOf[v] = it->second;
            }
            for (unsigned f = 0; f < m->mNumFaces; ++f) {
                const aiFace& face = m->mFaces[f];
                if (face.mNumIndices < 3)
                    continue;
                faceCorners.clear();
                for (unsigned j = 0; j < face.mNumIndices; ++j) {
                    const unsigned v = face.mIndices[j];
                    faceCorners.push_back(cpOf[v]);
                    // The corner count is read before AddPolygon adds this face, so corner is the
                    // position of the entry pushed for this corner: with 6 corners stored, a
                    // triangle gets 6, 7 and 8.
                    const int corner = mesh->GetPolygonVertexCount() + static_cast<int>(j);
                    if (normals) {
                        // Zero normals, zero UVs and white stand in for a part that lacks the
                        // data; without them the arrays would fall out of step with the corners of
                        // later parts.
                        const aiVector3D n = m->HasNormals() ? m->mNormals[v] : aiVector3D(0, 0, 0);
                        normals->GetDirectArray().push_back(FbxVector4(n.x, n.y, n.z, 0));
                    }
                    if (uvs) {
                        const aiVector3D t = m->HasTextureCoords(0) ? m->mTextureCoords[0][v] : aiVector3D(0, 0, 0);
                        uvs->GetDirectArray().push_back(FbxVector2(t.x, t.y));
                        uvs->GetIndexArray().push_back(corner);
                    }
                    if (colors) {
                        const aiColor4D c = m->HasVertexColors(0) ? m->mColors[0][v] : aiColor4D(1, 1, 1, 1);
                        colors->GetDirectArray().push_back(FbxColor(c.r, c.g, c.b, c.a));
                        colors->GetIndexArray().push_back(corner);
                    }
                }
                mesh->AddPolygon(faceCorners);
                materialElement->GetIndexArray().push_back(slot->second);
            }
            for (unsigned b = 0; b < m->mNumBones; ++b) {
                const aiBone* bone = m->mBones[b];
                const std::string boneName = bone->mName.C_Str();
                // A reference into the map, so the cluster created below is stored under its name.
                // Bones of the same name in several parts of the node thereby share one cluster.
                FbxCluster*& cluster = clusters[boneName];
                if (!cluster) {
                    if (!skin) {
                        skin = FbxSkin::Create(manager, "");
                        mesh->AddDeformer(skin);
                    }
                    cluster = FbxCluster::Create(manager, boneName.c_str());
                    auto link = nodes.find(boneName);
                    // A bone without a node of its name keeps its weights but has a null link.
                    cluster->SetLink(link == nodes.end() ? nullptr : link->second);
                    cluster->SetTransformMatrix(meshGlobal);
                    // Assimp's offset matrix leads from mesh space to bone space in the bind pose.
                    // Its inverse leads back, and multiplying by the mesh's global matrix gives
                    // the bone's global matrix at binding.
                    cluster->SetTransformLinkMatrix(meshGlobal * toMatrix(bone->mOffsetMatrix).Inverse());
                    skin->AddCluster(cluster);
                    weighted[cluster];
                }
                std::set<int>& seen = weighted[cluster];
                for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                    const aiVertexWeight& weight = bone->mWeights[w];
                    if (weight.mVertexId >= m->mNumVertices)
                        continue;
                    const int cp = cpOf[weight.mVertexId];
                    // Several vertices can share a control point and repeat the same weight. Only
                    // the first is kept for each cluster, so a corner split three ways with weight
                    // 0.5 counts as 0.5 and not 1.5.
                    if (seen.insert(cp).second)
                        cluster->AddControlPointIndex(cp, weight.mWeight);
                }
            }
        }
        to->SetMesh(mesh);
    }

    void buildAnimations()
    {
        for (unsigned a = 0; a < source->mNumAnimations; ++a) {
            const aiAnimation* anim = source->mAnimations[a];
            std::string name = anim->mName.C_Str();
            // A nameless or repeated take is named by its position: an unnamed second animation
            // becomes "Take 002".
            if (name.empty() || usedNames.count(name)) {
                char text[32];
                std::snprintf(text, sizeof text, "Take %03u", a + 1);
                name = text;
            }
            usedNames.insert(name);
            FbxAnimStack* stack = FbxAnimStack::Create(manager, name.c_str());
            // Assimp leaves the rate at 0 when the file gives none; 25 ticks per second is then
            // assumed. A duration of 50 ticks lasts 2 seconds at that rate.
            const double ticksPerSecond = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 25.0;
            stack->ReferenceStart = FbxTime(0);
            stack->ReferenceStop.SetSecondDouble(anim->mDuration / ticksPerSecond);
            FbxAnimLayer* layer = FbxAnimLayer::Create(manager, "Base Layer");
            stack->AddMember(layer);
            auto timeOf = [&](double t) {
                FbxTime time;
                time.SetSecondDouble(t / ticksPerSecond);
                return time;
            };
            for (unsigned c = 0; c < anim->mNumChannels; ++c) {
                const aiNodeAnim* channel = anim->mChannels[c];
                auto target = nodes.find(channel->mNodeName.C_Str());
                if (target == nodes.end())
                    continue;
                addCurveNode(layer, target->second, "T", FbxAnimCurveNode::eTranslation, channel->mPositionKeys,
                             channel->mNumPositionKeys, 3, timeOf);
                // Rotations stay quaternions: four curves hold x, y, z and w, not three Euler
                // angles, and a reader of the curves must expect that.
                addCurveNode(layer, target->second, "R", FbxAnimCurveNode::eRotation, channel->mRotationKeys,
                             channel->mNumRotationKeys, 4, timeOf);
                addCurveNode(layer, target->second, "S", FbxAnimCurveNode::eScaling, channel->mScalingKeys,
                             channel->mNumScalingKeys, 3, timeOf);
            }
            scene->AddAnimStack(stack);
        }
    }

    static double component(const aiVectorKey& key, int i) { return key.mValue[static_cast<unsigned>(i)]; }
    static double component(const aiQuatKey& key, int i)
    {
        const double q[4] = {key.mValue.x, key.mValue.y, key.mValue.z, key.mValue.w};
        return q[i];
    }

    // One curve per channel (x, y, z and, for quaternions, w) with the keys.
    template <class Key, class TimeOf>
    void addCurveNode(FbxAnimLayer* layer, FbxNode* target, const char* name, FbxAnimCurveNode::EKind kind,
                      const Key* keys, unsigned count, int channels, const TimeOf& timeOf)
    {
        if (!count)
            return;
        std::vector<FbxAnimCurve*> curves;
        for (int i = 0; i < channels; ++i)
            curves.push_back(FbxAnimCurve::Create(manager, ""));
        for (unsigned k = 0; k < count; ++k)
            for (int i = 0; i < channels; ++i)
                curves[i]->KeyAdd(timeOf(keys[k].mTime), component(keys[k], i));
        FbxAnimCurveNode* node = FbxAnimCurveNode::Create(manager, name);
        node->setup(target, kind, curves);
        layer->AddMember(node);
    }

    const aiScene* source;
    FbxScene* scene;
    FbxManager* manager;
    // First node of each name, used by bones and animation channels, which refer to nodes by name.
    std::map<std::string, FbxNode*> nodes;
    std::map<const aiNode*, FbxNode*> nodeOf;
    std::map<unsigned, FbxSurfaceMaterial*> materials;
    std::map<FbxCluster*, std::set<int>> weighted;
    std::set<std::string> usedNames;
};

}  // namespace

// The importer owns the scene, so the pointer is valid only as long as this importer lives and
// reads no other file.
struct FbxImporter::Impl {
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
};

FbxImporter::FbxImporter() {}

FbxImporter::~FbxImporter() {}

// Reads the file into memory only; Import builds the FbxScene from it afterwards. A second call
// discards the scene read before. On failure impl is empty again and status.error holds the
// reason.
bool FbxImporter::Initialize(const char* fileNameUtf8, int, void*)
{
    impl.reset(new Impl());
    if (progress)
        impl->importer.SetProgressHandler(new ProgressForwarder(progress, progressArgs));
    // Lines and points stay out; polygons are kept as they are (the
    // geometry converter triangulates). A mesh without normals gets the
    // normals of its faces (outward for counter-clockwise corners), as the
    // engine's own loaders give them.
    impl->importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // A scene without geometry stays without: no stand-in mesh drawn along
    // its nodes.
    impl->importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    // SortByPType splits mixed meshes by primitive type and is the step that acts on the removal
    // property above. GenNormals leaves existing normals alone.
    impl->scene =
        impl->importer.ReadFile(fileNameUtf8 ? fileNameUtf8 : "", aiProcess_SortByPType | aiProcess_GenNormals);
    if (!impl->scene || !impl->scene->mRootNode) {
        // The text is copied before impl.reset() destroys the importer that holds it.
        status.error = impl->importer.GetErrorString();
        if (status.error.empty())
            status.error = "the file holds no scene";
        impl.reset();
        return false;
    }
    return true;
}

// Needs a successful Initialize; the Assimp scene stays loaded afterwards, until Destroy or the
// next Initialize.
bool FbxImporter::Import(FbxScene* scene, bool)
{
    if (!impl || !impl->scene || !scene)
        return false;
    // A progress callback given after Initialize still sees the end.
    if (progress)
        progress(progressArgs, 100.0f, "");
    SceneBuilder(impl->scene, scene).build();
    return true;
}

void FbxImporter::Destroy()
{
    impl.reset();
}

}  // namespace meshpress
