#ifndef MESHPRESS_FBXLAYER_H
#define MESHPRESS_FBXLAYER_H

// The scene objects the converter reads, shaped like the FBX SDK calls it
// makes, filled from Assimp (FbxImporter.cpp) or built directly.
//
// Where Assimp keeps things differently, this layer settles it:
// - Control points are joined by position (exact float bits) from Assimp's
//   per-corner vertices, over all Assimp meshes of one node.
// - A node's Assimp meshes (one per material) are merged into one FbxMesh;
//   the per-polygon material index is the position of the Assimp material in
//   the node's material list.
// - Skins and clusters come from Assimp's bones, one cluster per bone name and
//   node: the transform matrix is the mesh node's global bind transform, the
//   link matrix that transform times the inverse of the bone's offset matrix
//   (so that link^-1 x transform is the offset matrix).
// - An animation stack's reference range runs from 0 to the animation's
//   duration. Rotation curve nodes carry Assimp's quaternion keys as four
//   channels (x, y, z, w); translation and scaling curve nodes three.
// - The default time mode is 30 frames per second.
// - Unit and axis conversion act on the imported scene: a correction matrix
//   above the root node, applied to the bind matrices of the clusters as well.
//   The unit and axes come from the file's metadata (FBX); files without it
//   count as centimetres, Y up, front parity odd, right-handed.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace meshpress {

struct FbxVector2 {
    double v[2] = {0, 0};
    FbxVector2() {}
    FbxVector2(double x, double y) : v{x, y} {}
    double operator[](int i) const { return v[i]; }
    double& operator[](int i) { return v[i]; }
};

struct FbxVector4 {
    double v[4] = {0, 0, 0, 0};
    FbxVector4() {}
    FbxVector4(double x, double y, double z, double w = 0) : v{x, y, z, w} {}
    double operator[](int i) const { return v[i]; }
    double& operator[](int i) { return v[i]; }
};

struct FbxDouble3 {
    double v[3] = {0, 0, 0};
    FbxDouble3() {}
    FbxDouble3(double x, double y, double z) : v{x, y, z} {}
    double operator[](int i) const { return v[i]; }
};

struct FbxColor {
    double mRed = 0, mGreen = 0, mBlue = 0, mAlpha = 1;
    FbxColor() {}
    FbxColor(double r, double g, double b, double a = 1) : mRed(r), mGreen(g), mBlue(b), mAlpha(a) {}
};

// q[3] is the real part.
struct FbxQuaternion {
    double q[4] = {0, 0, 0, 1};
    FbxQuaternion() {}
    FbxQuaternion(double x, double y, double z, double w) : q{x, y, z, w} {}
    double operator[](int i) const { return q[i]; }
    double& operator[](int i) { return q[i]; }
};

// An affine transform acting on column vectors: (A * B) applies B first.
class FbxAMatrix {
public:
    FbxAMatrix();
    // T x R x S, R from Euler angles in degrees (X applied first, then Y, Z).
    FbxAMatrix(const FbxVector4& translation, const FbxVector4& rotation, const FbxVector4& scaling);
    static FbxAMatrix fromTQS(const FbxVector4& translation, const FbxQuaternion& rotation, const FbxVector4& scaling);
    FbxAMatrix operator*(const FbxAMatrix& other) const;
    FbxAMatrix Inverse() const;
    FbxVector4 MultT(const FbxVector4& point) const;
    // Translation, rotation, shearing (always zero here), scaling and the sign
    // of the determinant (negative determinants put -1 into the X scale).
    void GetElements(FbxVector4& translation, FbxQuaternion& rotation, FbxVector4& shearing, FbxVector4& scaling,
                     double& sign) const;
    double get(int row, int column) const { return m[row][column]; }
    void set(int row, int column, double value) { m[row][column] = value; }

private:
    double m[4][4];
};

enum class EMode { eDefaultMode, eFrames24, eFrames30 };

// Signed 64-bit ticks, 46186158000 per second.
class FbxTime {
public:
    static const int64_t kTicksPerSecond = 46186158000LL;
    FbxTime(int64_t ticks = 0) : ticks(ticks) {}
    int64_t Get() const { return ticks; }
    void Set(int64_t t) { ticks = t; }
    void SetSecondDouble(double seconds);
    double GetSecondDouble() const { return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond); }
    // Whole frames in the mode, cut toward zero (default: 30 per second).
    int64_t GetFrameCount(EMode mode = EMode::eDefaultMode) const;
    static int64_t GetOneFrameValue(EMode mode = EMode::eDefaultMode);
    FbxTime operator-(const FbxTime& o) const { return FbxTime(ticks - o.ticks); }
    FbxTime operator/(int64_t n) const { return FbxTime(ticks / n); }
    bool operator<(const FbxTime& o) const { return ticks < o.ticks; }
    bool operator>(const FbxTime& o) const { return ticks > o.ticks; }
    bool operator==(const FbxTime& o) const { return ticks == o.ticks; }

private:
    int64_t ticks;
};

class FbxManager;
class FbxScene;
class FbxNode;

class FbxObject {
public:
    virtual ~FbxObject() {}
    const char* GetName() const { return name.c_str(); }
    void SetName(const std::string& n) { name = n; }
    FbxManager* GetFbxManager() const { return manager; }
    // Releases what the object holds outside the manager (the importer's reader).
    virtual void Destroy() {}

protected:
    friend class FbxManager;
    std::string name;
    FbxManager* manager = nullptr;
};

// Owns every object made for one model.
class FbxManager {
public:
    static FbxManager* Create();
    // Deletes the manager with everything it made.
    void Destroy();

    template <class T>
    T* make(const char* name)
    {
        T* object = new T();
        object->name = name ? name : "";
        object->manager = this;
        objects.emplace_back(object);
        return object;
    }

private:
    FbxManager() {}
    std::vector<std::unique_ptr<FbxObject>> objects;
};

// ---- Materials and textures

class FbxTexture : public FbxObject {
public:
    static FbxTexture* Create(FbxManager* m, const char* name) { return m->make<FbxTexture>(name); }
};

class FbxFileTexture : public FbxTexture {
public:
    static FbxFileTexture* Create(FbxManager* m, const char* name) { return m->make<FbxFileTexture>(name); }
    // UTF-8, as stored in the file.
    const char* GetFileName() const { return fileName.c_str(); }
    void SetFileName(const std::string& f) { fileName = f; }

private:
    std::string fileName;
};

class FbxLayeredTexture : public FbxTexture {
public:
    static FbxLayeredTexture* Create(FbxManager* m, const char* name) { return m->make<FbxLayeredTexture>(name); }
    int GetSrcObjectCount() const { return static_cast<int>(layers.size()); }
    FbxTexture* GetSrcObject(int i) const { return i >= 0 && i < GetSrcObjectCount() ? layers[i] : nullptr; }
    void ConnectSrcObject(FbxTexture* t) { layers.push_back(t); }

private:
    std::vector<FbxTexture*> layers;
};

struct FbxPropertyData {
    FbxDouble3 value;
    std::vector<FbxTexture*> textures;
};

// A handle to one property of a material; invalid when the property is absent.
class FbxProperty {
public:
    explicit FbxProperty(FbxPropertyData* data = nullptr) : data(data) {}
    bool IsValid() const { return data != nullptr; }
    int GetSrcObjectCount() const { return data ? static_cast<int>(data->textures.size()) : 0; }
    FbxTexture* GetSrcObject(int i) const
    {
        return i >= 0 && i < GetSrcObjectCount() ? data->textures[i] : nullptr;
    }
    void ConnectSrcObject(FbxTexture* t)
    {
        if (data)
            data->textures.push_back(t);
    }
    FbxDouble3 GetDouble3() const { return data ? data->value : FbxDouble3(); }
    double GetDouble() const { return data ? data->value[0] : 0.0; }

private:
    FbxPropertyData* data;
};

class FbxSurfaceMaterial : public FbxObject {
public:
    static FbxSurfaceMaterial* Create(FbxManager* m, const char* name) { return m->make<FbxSurfaceMaterial>(name); }
    // Case-sensitive; an invalid handle when there is none.
    FbxProperty FindProperty(const char* propertyName);
    void SetProperty(const std::string& propertyName, const FbxDouble3& value) { properties[propertyName].value = value; }
    void SetProperty(const std::string& propertyName, double value) { properties[propertyName].value = FbxDouble3(value, 0, 0); }
    FbxDouble3 GetDouble3(const char* propertyName) { return FindProperty(propertyName).GetDouble3(); }
    double GetDouble(const char* propertyName) { return FindProperty(propertyName).GetDouble(); }

private:
    std::map<std::string, FbxPropertyData> properties;
};

// Ambient, diffuse, emissive and transparency colours with their factors.
class FbxSurfaceLambert : public FbxSurfaceMaterial {
public:
    FbxSurfaceLambert();
    static FbxSurfaceLambert* Create(FbxManager* m, const char* name) { return m->make<FbxSurfaceLambert>(name); }
};

// Lambert plus specular colour, specular factor and shininess exponent.
class FbxSurfacePhong : public FbxSurfaceLambert {
public:
    FbxSurfacePhong();
    static FbxSurfacePhong* Create(FbxManager* m, const char* name) { return m->make<FbxSurfacePhong>(name); }
};

// ---- Geometry

class FbxLayerElement {
public:
    enum EMappingMode { eNone, eByControlPoint, eByPolygonVertex, eByPolygon, eAllSame };
    enum EReferenceMode { eDirect, eIndex, eIndexToDirect };
    enum EType { eTextureDiffuse, eVertexColor, eMaterial, eNormal };
    EMappingMode GetMappingMode() const { return mappingMode; }
    EReferenceMode GetReferenceMode() const { return referenceMode; }
    void SetMappingMode(EMappingMode m) { mappingMode = m; }
    void SetReferenceMode(EReferenceMode r) { referenceMode = r; }
    std::vector<int>& GetIndexArray() { return indexArray; }
    const std::vector<int>& GetIndexArray() const { return indexArray; }

protected:
    EMappingMode mappingMode = eByPolygonVertex;
    EReferenceMode referenceMode = eIndexToDirect;
    std::vector<int> indexArray;
};

class FbxLayerElementUV : public FbxLayerElement {
public:
    std::vector<FbxVector2>& GetDirectArray() { return directArray; }
    const std::vector<FbxVector2>& GetDirectArray() const { return directArray; }

private:
    std::vector<FbxVector2> directArray;
};

class FbxLayerElementVertexColor : public FbxLayerElement {
public:
    std::vector<FbxColor>& GetDirectArray() { return directArray; }
    const std::vector<FbxColor>& GetDirectArray() const { return directArray; }

private:
    std::vector<FbxColor> directArray;
};

// Per polygon vertex, direct.
class FbxLayerElementNormal : public FbxLayerElement {
public:
    std::vector<FbxVector4>& GetDirectArray() { return directArray; }
    const std::vector<FbxVector4>& GetDirectArray() const { return directArray; }

private:
    std::vector<FbxVector4> directArray;
};

// Per polygon (index mode) or one for all.
class FbxLayerElementMaterial : public FbxLayerElement {};

class FbxLayer {
public:
    FbxLayerElementUV* GetUVs(FbxLayerElement::EType type = FbxLayerElement::eTextureDiffuse) const
    {
        return type == FbxLayerElement::eTextureDiffuse ? uvs.get() : nullptr;
    }
    FbxLayerElementVertexColor* GetVertexColors() const { return colors.get(); }
    FbxLayerElementNormal* GetNormals() const { return normals.get(); }
    FbxLayerElementMaterial* GetMaterials() const { return materials.get(); }

    FbxLayerElementUV* CreateUVs()
    {
        uvs.reset(new FbxLayerElementUV());
        return uvs.get();
    }
    FbxLayerElementVertexColor* CreateVertexColors()
    {
        colors.reset(new FbxLayerElementVertexColor());
        return colors.get();
    }
    FbxLayerElementNormal* CreateNormals()
    {
        normals.reset(new FbxLayerElementNormal());
        return normals.get();
    }
    FbxLayerElementMaterial* CreateMaterials()
    {
        materials.reset(new FbxLayerElementMaterial());
        return materials.get();
    }

private:
    std::unique_ptr<FbxLayerElementUV> uvs;
    std::unique_ptr<FbxLayerElementVertexColor> colors;
    std::unique_ptr<FbxLayerElementNormal> normals;
    std::unique_ptr<FbxLayerElementMaterial> materials;
};

class FbxCluster : public FbxObject {
public:
    static FbxCluster* Create(FbxManager* m, const char* name) { return m->make<FbxCluster>(name); }
    FbxNode* GetLink() const { return link; }
    void SetLink(FbxNode* n) { link = n; }
    int GetControlPointIndicesCount() const { return static_cast<int>(indices.size()); }
    const int* GetControlPointIndices() const { return indices.data(); }
    const double* GetControlPointWeights() const { return weights.data(); }
    void AddControlPointIndex(int index, double weight)
    {
        indices.push_back(index);
        weights.push_back(weight);
    }
    FbxAMatrix& GetTransformMatrix(FbxAMatrix& out) const { return out = transform; }
    FbxAMatrix& GetTransformLinkMatrix(FbxAMatrix& out) const { return out = transformLink; }
    void SetTransformMatrix(const FbxAMatrix& m) { transform = m; }
    void SetTransformLinkMatrix(const FbxAMatrix& m) { transformLink = m; }

private:
    FbxNode* link = nullptr;
    std::vector<int> indices;
    std::vector<double> weights;
    FbxAMatrix transform;
    FbxAMatrix transformLink;
};

class FbxDeformer : public FbxObject {
public:
    enum EDeformerType { eSkin };
};

class FbxSkin : public FbxDeformer {
public:
    static FbxSkin* Create(FbxManager* m, const char* name) { return m->make<FbxSkin>(name); }
    int GetClusterCount() const { return static_cast<int>(clusters.size()); }
    FbxCluster* GetCluster(int i) const { return i >= 0 && i < GetClusterCount() ? clusters[i] : nullptr; }
    void AddCluster(FbxCluster* c) { clusters.push_back(c); }

private:
    std::vector<FbxCluster*> clusters;
};

class FbxMesh : public FbxObject {
public:
    static FbxMesh* Create(FbxManager* m, const char* name) { return m->make<FbxMesh>(name); }

    // Control points.
    const FbxVector4* GetControlPoints() const { return controlPoints.data(); }
    int GetControlPointsCount() const { return static_cast<int>(controlPoints.size()); }
    int AddControlPoint(const FbxVector4& p)
    {
        controlPoints.push_back(p);
        return static_cast<int>(controlPoints.size()) - 1;
    }

    // Polygons; corners are numbered across all polygons (polygon vertices).
    int GetPolygonCount() const { return static_cast<int>(polygonStarts.size()); }
    int GetPolygonSize(int polygon) const;
    // Control point of a corner; -1 out of range.
    int GetPolygonVertex(int polygon, int position) const;
    int GetPolygonVertexIndex(int polygon) const;
    int GetPolygonVertexCount() const { return static_cast<int>(polygonVertices.size()); }
    void AddPolygon(const std::vector<int>& controlPointsOfCorners);
    void reserve(std::size_t corners, std::size_t polygons)
    {
        polygonVertices.reserve(corners);
        polygonStarts.reserve(polygons);
    }

    bool GetPolygonVertexNormal(int polygon, int position, FbxVector4& normal) const;
    int GetTextureUVIndex(int polygon, int position, FbxLayerElement::EType type = FbxLayerElement::eTextureDiffuse) const;
    // Per-polygon material indices of layer 0; false without a material
    // element in index mode.
    bool GetMaterialIndices(std::vector<int>* indices) const;

    int GetLayerCount() const { return layer ? 1 : 0; }
    FbxLayer* GetLayer(int i) const { return i == 0 ? layer.get() : nullptr; }
    FbxLayer* CreateLayer()
    {
        if (!layer)
            layer.reset(new FbxLayer());
        return layer.get();
    }

    int GetDeformerCount(FbxDeformer::EDeformerType) const { return static_cast<int>(skins.size()); }
    FbxSkin* GetDeformer(int i, FbxDeformer::EDeformerType) const
    {
        return i >= 0 && i < static_cast<int>(skins.size()) ? skins[i] : nullptr;
    }
    void AddDeformer(FbxSkin* skin) { skins.push_back(skin); }

    FbxNode* GetNode(int i = 0) const { return i == 0 ? node : nullptr; }
    void setNode(FbxNode* n) { node = n; }

    // Fan triangulation of every polygon with more than three corners; the
    // per-corner and per-polygon layer elements follow.
    void triangulate();

private:
    std::vector<FbxVector4> controlPoints;
    std::vector<int> polygonStarts;
    std::vector<int> polygonVertices;
    std::unique_ptr<FbxLayer> layer;
    std::vector<FbxSkin*> skins;
    FbxNode* node = nullptr;
};

class FbxNode : public FbxObject {
public:
    enum EPivotSet { eSourcePivot, eDestinationPivot };
    static FbxNode* Create(FbxManager* m, const char* name) { return m->make<FbxNode>(name); }

    FbxMesh* GetMesh() const { return mesh; }
    void SetMesh(FbxMesh* m)
    {
        mesh = m;
        if (m)
            m->setNode(this);
    }
    int GetChildCount() const { return static_cast<int>(children.size()); }
    FbxNode* GetChild(int i) const { return i >= 0 && i < GetChildCount() ? children[i] : nullptr; }
    FbxNode* GetParent() const { return parent; }
    void AddChild(FbxNode* child)
    {
        child->parent = this;
        children.push_back(child);
    }
    int GetMaterialCount() const { return static_cast<int>(materials.size()); }
    FbxSurfaceMaterial* GetMaterial(int i) const { return i >= 0 && i < GetMaterialCount() ? materials[i] : nullptr; }
    int AddMaterial(FbxSurfaceMaterial* m)
    {
        materials.push_back(m);
        return static_cast<int>(materials.size()) - 1;
    }

    FbxVector4 GetGeometricTranslation(EPivotSet) const { return geometricTranslation; }
    FbxVector4 GetGeometricRotation(EPivotSet) const { return geometricRotation; }
    FbxVector4 GetGeometricScaling(EPivotSet) const { return geometricScaling; }
    void SetGeometricTranslation(const FbxVector4& v) { geometricTranslation = v; }
    void SetGeometricRotation(const FbxVector4& v) { geometricRotation = v; }
    void SetGeometricScaling(const FbxVector4& v) { geometricScaling = v; }
    // The "GeometricTranslation" property.
    FbxDouble3 GeometricTranslation() const
    {
        return FbxDouble3(geometricTranslation[0], geometricTranslation[1], geometricTranslation[2]);
    }

    // The local transform without animation.
    const FbxAMatrix& GetLocalTransform() const { return localTransform; }
    void SetLocalTransform(const FbxAMatrix& m) { localTransform = m; }

    FbxScene* GetScene() const { return scene; }
    void setScene(FbxScene* s) { scene = s; }

private:
    FbxMesh* mesh = nullptr;
    FbxNode* parent = nullptr;
    std::vector<FbxNode*> children;
    std::vector<FbxSurfaceMaterial*> materials;
    FbxVector4 geometricTranslation;
    FbxVector4 geometricRotation;
    FbxVector4 geometricScaling = FbxVector4(1, 1, 1);
    FbxAMatrix localTransform;
    FbxScene* scene = nullptr;
};

// ---- Animation

struct FbxAnimCurveKey {
    FbxTime time;
    double value = 0;
    FbxTime GetTime() const { return time; }
};

class FbxAnimCurve : public FbxObject {
public:
    static FbxAnimCurve* Create(FbxManager* m, const char* name) { return m->make<FbxAnimCurve>(name); }
    int KeyGetCount() const { return static_cast<int>(keys.size()); }
    FbxAnimCurveKey KeyGet(int i) const { return keys[i]; }
    void KeyAdd(FbxTime time, double value) { keys.push_back(FbxAnimCurveKey{time, value}); }
    // Linear between keys, held before the first and after the last.
    double Evaluate(FbxTime time) const;

private:
    std::vector<FbxAnimCurveKey> keys;
};

class FbxAnimCurveNode : public FbxObject {
public:
    enum EKind { eTranslation, eRotation, eScaling };
    static FbxAnimCurveNode* Create(FbxManager* m, const char* name) { return m->make<FbxAnimCurveNode>(name); }
    unsigned GetChannelsCount() const { return static_cast<unsigned>(channels.size()); }
    int GetCurveCount(unsigned channel) const
    {
        return channel < channels.size() ? static_cast<int>(channels[channel].size()) : 0;
    }
    FbxAnimCurve* GetCurve(unsigned channel, unsigned index = 0) const
    {
        return channel < channels.size() && index < channels[channel].size() ? channels[channel][index] : nullptr;
    }
    // Channels 0..n-1 get one curve each.
    void setup(FbxNode* target, EKind kind, const std::vector<FbxAnimCurve*>& curves);
    FbxNode* getTarget() const { return target; }
    EKind getKind() const { return kind; }

private:
    std::vector<std::vector<FbxAnimCurve*>> channels;
    FbxNode* target = nullptr;
    EKind kind = eTranslation;
};

class FbxAnimLayer : public FbxObject {
public:
    static FbxAnimLayer* Create(FbxManager* m, const char* name) { return m->make<FbxAnimLayer>(name); }
    int GetMemberCount() const { return static_cast<int>(curveNodes.size()); }
    FbxAnimCurveNode* GetMember(int i) const { return i >= 0 && i < GetMemberCount() ? curveNodes[i] : nullptr; }
    void AddMember(FbxAnimCurveNode* n) { curveNodes.push_back(n); }

private:
    std::vector<FbxAnimCurveNode*> curveNodes;
};

class FbxAnimStack : public FbxObject {
public:
    static FbxAnimStack* Create(FbxManager* m, const char* name) { return m->make<FbxAnimStack>(name); }
    int GetMemberCount() const { return static_cast<int>(layers.size()); }
    FbxAnimLayer* GetMember(int i) const { return i >= 0 && i < GetMemberCount() ? layers[i] : nullptr; }
    void AddMember(FbxAnimLayer* l) { layers.push_back(l); }
    FbxTime ReferenceStart;
    FbxTime ReferenceStop;

private:
    std::vector<FbxAnimLayer*> layers;
};

// Global node transforms at a time in the scene's current animation stack.
class FbxAnimEvaluator {
public:
    explicit FbxAnimEvaluator(FbxScene* scene) : scene(scene) {}
    FbxAMatrix GetNodeGlobalTransform(FbxNode* node, FbxTime time, FbxNode::EPivotSet = FbxNode::eSourcePivot,
                                      bool applyTarget = false, bool forceEval = false);
    FbxAMatrix GetNodeLocalTransform(FbxNode* node, FbxTime time);

private:
    FbxScene* scene;
};

// ---- Scene settings

class FbxSystemUnit {
public:
    // Centimetres per unit.
    explicit FbxSystemUnit(double scaleFactor = 1.0) : scaleFactor(scaleFactor) {}
    double GetScaleFactor() const { return scaleFactor; }
    struct ConversionOptions {
        bool mConvertRrsNodes, mConvertLimits, mConvertClusters, mConvertLightIntensity,
            mConvertPhotometricLProperties, mConvertCameraClipPlanes;
    };
    // Rescales the scene to this unit (nodes and clusters alike, whatever the options).
    void ConvertScene(FbxScene* scene, const ConversionOptions& options) const;
    void ConvertScene(FbxScene* scene) const { ConvertScene(scene, ConversionOptions{true, true, true, true, true, true}); }
    static const FbxSystemUnit cm;

private:
    double scaleFactor;
};

class FbxAxisSystem {
public:
    enum EAxis { eXAxis = 0, eYAxis = 1, eZAxis = 2 };
    // Each axis with its sign; the target is X right, Y up, Z front.
    FbxAxisSystem(int up = eYAxis, int upSign = 1, int front = eZAxis, int frontSign = 1, int coord = eXAxis,
                  int coordSign = 1)
        : up(up), upSign(upSign), front(front), frontSign(frontSign), coord(coord), coordSign(coordSign)
    {
    }
    // Y up, front parity odd, right-handed.
    static FbxAxisSystem target() { return FbxAxisSystem(); }
    bool operator==(const FbxAxisSystem& o) const
    {
        return up == o.up && upSign == o.upSign && front == o.front && frontSign == o.frontSign && coord == o.coord &&
               coordSign == o.coordSign;
    }
    bool operator!=(const FbxAxisSystem& o) const { return !(*this == o); }
    // Turns a scene kept in the given axis system into this one.
    void ConvertScene(FbxScene* scene, const FbxAxisSystem& from) const;

private:
    int up, upSign, front, frontSign, coord, coordSign;
};

class FbxGlobalSettings {
public:
    FbxSystemUnit GetSystemUnit() const { return unit; }
    void SetSystemUnit(const FbxSystemUnit& u) { unit = u; }
    FbxAxisSystem GetAxisSystem() const { return axes; }
    void SetAxisSystem(const FbxAxisSystem& a) { axes = a; }

private:
    FbxSystemUnit unit;
    FbxAxisSystem axes;
};

class FbxScene : public FbxObject {
public:
    FbxScene();
    static FbxScene* Create(FbxManager* m, const char* name);
    FbxNode* GetRootNode() const { return root; }
    FbxGlobalSettings& GetGlobalSettings() { return settings; }

    int GetAnimStackCount() const { return static_cast<int>(stacks.size()); }
    // The i-th animation stack, null out of range.
    FbxAnimStack* GetAnimStack(int i) const { return i >= 0 && i < GetAnimStackCount() ? stacks[i] : nullptr; }
    void AddAnimStack(FbxAnimStack* s) { stacks.push_back(s); }
    void FillAnimStackNameArray(std::vector<std::string>& names) const;

    void SetCurrentAnimationStack(FbxAnimStack* s) { current = s; }
    FbxAnimStack* GetCurrentAnimationStack() const { return current; }
    FbxAnimEvaluator* GetAnimationEvaluator() { return &evaluator; }

    // Applied above the root node (unit and axis conversion).
    const FbxAMatrix& getCorrection() const { return correction; }
    // Prepends a transform to the whole scene: the correction and the bind
    // matrices of every cluster of the scene's meshes.
    void prependTransform(const FbxAMatrix& m);

    // Makes a node of this scene (the root when it is the first).
    FbxNode* createNode(const char* name);

private:
    FbxNode* root = nullptr;
    FbxGlobalSettings settings;
    std::vector<FbxAnimStack*> stacks;
    FbxAnimStack* current = nullptr;
    FbxAnimEvaluator evaluator;
    FbxAMatrix correction;
};

class FbxGeometryConverter {
public:
    explicit FbxGeometryConverter(FbxManager*) {}
    // Every mesh of the scene made of triangles.
    bool Triangulate(FbxScene* scene, bool replace, bool legacy = false);
};

typedef bool (*FbxProgressCallback)(void* args, float percentage, const char* status);

class FbxStatus {
public:
    const char* GetErrorString() const { return error.c_str(); }
    std::string error;
};

// Reads a model file through Assimp into an FbxScene.
class FbxImporter : public FbxObject {
public:
    FbxImporter();
    ~FbxImporter() override;
    static FbxImporter* Create(FbxManager* m, const char* name) { return m->make<FbxImporter>(name); }
    // Reads the file (any format Assimp detects); false with a status text
    // when it cannot.
    bool Initialize(const char* fileNameUtf8, int fileFormat = -1, void* ioSettings = nullptr);
    FbxStatus& GetStatus() { return status; }
    void SetProgressCallback(FbxProgressCallback callback, void* args = nullptr)
    {
        progress = callback;
        progressArgs = args;
    }
    void SetEmbeddingExtractionFolder(const char* folder) { extractionFolder = folder ? folder : ""; }
    // Fills the scene from the file read by Initialize.
    bool Import(FbxScene* scene, bool nonBlocking = false);
    void Destroy() override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    FbxStatus status;
    FbxProgressCallback progress = nullptr;
    void* progressArgs = nullptr;
    std::string extractionFolder;
};

}  // namespace meshpress

#endif
