/*
 * Gives an in-memory FBX-style scene its behaviour: affine matrix and quaternion maths, polygon
 * and layer lookups on meshes, triangulation, and evaluation of keyed animation. Node transforms
 * are computed on demand: the evaluator rebuilds each local matrix from the static transform and
 * the current animation stack, multiplies it up the parent chain, and finally applies the scene's
 * correction matrix. Unit and axis conversion do not touch vertices or keys; both go through that
 * same correction and adjust the skin clusters to match. Triangulation, by contrast, rewrites the
 * mesh arrays in place, so polygon and corner indices taken earlier no longer apply. Matrices act
 * on column vectors, with translation in the last column, so in a product the right-hand factor
 * acts first.
 */
#include "tools/meshpress/FbxLayer.h"

#include <algorithm>
#include <cmath>

namespace meshpress {

namespace {

const double kPi = 3.14159265358979323846;

// A zero-length input cannot be scaled to unit length, so it yields a default-constructed
// quaternion instead of dividing by zero.
FbxQuaternion normalized(const FbxQuaternion& q)
{
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n <= 0)
        return FbxQuaternion();
    return FbxQuaternion(q[0] / n, q[1] / n, q[2] / n, q[3] / n);
}

// Blends two rotations at constant angular speed, with t running from 0 (a) to 1 (b). Both inputs
// are expected to have unit length, because their dot product is taken as the cosine of the angle
// between them. They are passed by value since b may be negated.
FbxQuaternion slerp(FbxQuaternion a, FbxQuaternion b, double t)
{
    double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q describe the same rotation. Negating b when the dot product is negative makes the
    // blend take the shorter arc.
    if (dot < 0) {
        for (int i = 0; i < 4; ++i)
            b[i] = -b[i];
        dot = -dot;
    }
    double wa = 1 - t, wb = t;
    // For nearly equal inputs sin(theta) approaches zero and the division would lose precision, so
    // the plain linear weights stay in force; this also keeps a dot product rounded slightly above
    // 1 away from acos. Otherwise, with dot = 0 and t = 0.5, theta is 90 degrees and both weights
    // become sin(45°), about 0.707.
    if (dot < 0.9995) {
        const double theta = std::acos(dot);
        const double s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    FbxQuaternion out;
    for (int i = 0; i < 4; ++i)
        out[i] = wa * a[i] + wb * b[i];
    // The linear weights give a result slightly shorter than unit length, so it is rescaled here.
    return normalized(out);
}

}  // namespace

// ---- FbxAMatrix

FbxAMatrix::FbxAMatrix()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
}

// Builds translation * rotation * scale from Euler angles in degrees, turning about X first, then
// Y, then Z. Delegating to the default constructor supplies the 0, 0, 0, 1 bottom row. For
// example, t = (5, 0, 0), r = (0, 0, 90), s = (2, 1, 1) takes the point (1, 0, 0) to (2, 0, 0) by
// scale, (0, 2, 0) by rotation and (5, 2, 0) by translation.
FbxAMatrix::FbxAMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) : FbxAMatrix()
{
    const double ax = r[0] * kPi / 180, ay = r[1] * kPi / 180, az = r[2] * kPi / 180;
    const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
                 sz = std::sin(az);
    // Rz * Ry * Rx
    const double rot[3][3] = {
        {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
        {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
        {-sy, cy * sx, cy * cx},
    };
    // Scale multiplies whole columns, not rows, which makes it act along the local axes before the
    // rotation.
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c)
            m[row][c] = rot[row][c] * s[c];
        m[row][3] = t[row];
    }
}

// Quaternion counterpart of the Euler constructor, with components in x, y, z, w order. The matrix
// formula holds only for unit quaternions, hence the normalization first; otherwise the
// quaternion's length would leak into the scale.
FbxAMatrix FbxAMatrix::fromTQS(const FbxVector4& t, const FbxQuaternion& rotation, const FbxVector4& s)
{
    const FbxQuaternion q = normalized(rotation);
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double rot[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
        {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
        {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
    };
    FbxAMatrix out;
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c)
            out.m[row][c] = rot[row][c] * s[c];
        out.m[row][3] = t[row];
    }
    return out;
}

FbxAMatrix FbxAMatrix::operator*(const FbxAMatrix& o) const
{
    FbxAMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[r][k] * o.m[k][c];
            out.m[r][c] = sum;
        }
    return out;
}

// Assumes the bottom row is 0, 0, 0, 1 and does not read it. A matrix whose determinant is exactly
// zero has no inverse and gives identity, so callers cannot tell that case from a real identity
// result.
FbxAMatrix FbxAMatrix::Inverse() const
{
    // Affine: inverse of the 3x3 part, then the translation.
    const double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
                 h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    FbxAMatrix out;
    if (det == 0)
        return out;
    const double inv[3][3] = {
        {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
        {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
        {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det},
    };
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            out.m[r][k] = inv[r][k];
        // Undoing p' = A * p + t gives p = inv(A) * p' - inv(A) * t, so the new translation is the
        // old one passed through the inverse and negated. With a uniform scale of 2 and an x
        // translation of 6, the inverse has scale 0.5 and x translation -3.
        out.m[r][3] = -(inv[r][0] * m[0][3] + inv[r][1] * m[1][3] + inv[r][2] * m[2][3]);
    }
    return out;
}

// Transforms a position: the translation is added in full whatever p[3] holds, and the result's
// fourth component is set to 1. Directions such as normals would wrongly pick up the translation
// here.
FbxVector4 FbxAMatrix::MultT(const FbxVector4& p) const
{
    FbxVector4 out;
    for (int r = 0; r < 3; ++r)
        out[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
    out[3] = 1;
    return out;
}

// Splits the matrix into parts that fromTQS can recombine. Shear is not extracted: it is reported
// as zero, so a sheared matrix does not survive the round trip.
void FbxAMatrix::GetElements(FbxVector4& translation, FbxQuaternion& rotation, FbxVector4& shearing,
                             FbxVector4& scaling, double& sign) const
{
    translation = FbxVector4(m[0][3], m[1][3], m[2][3], 1);
    shearing = FbxVector4(0, 0, 0, 0);
    double s[3];
    // The rotation's columns have unit length, so the length of each column is the scale along
    // that axis.
    for (int c = 0; c < 3; ++c)
        s[c] = std::sqrt(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]);
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    sign = det < 0 ? -1.0 : 1.0;
    // A negative determinant means the matrix mirrors, which a quaternion cannot express. The flip
    // is put on the x scale, whichever axis was really mirrored: diag(1, 1, -1) becomes scale (-1,
    // 1, 1) with a half turn about Y.
    if (det < 0)
        s[0] = -s[0];
    scaling = FbxVector4(s[0], s[1], s[2], 0);
    double r[3][3];
    // Dividing the scale out leaves the rotation. A column of zero scale has no direction left, so
    // the matching identity column stands in and avoids a division by zero.
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r[row][c] = s[c] != 0 ? m[row][c] / s[c] : (row == c ? 1.0 : 0.0);
    const double trace = r[0][0] + r[1][1] + r[2][2];
    FbxQuaternion q;
    // Each branch divides by a value derived from one quaternion component, so the choice is made
    // to keep that component well away from zero. A half turn about X has diagonal (1, -1, -1) and
    // trace -1; the second branch then gives k = 2 * sqrt(4) = 4 and q = (1, 0, 0, 0), where the
    // first would have divided by zero.
    if (trace > 0) {
        const double k = 0.5 / std::sqrt(trace + 1.0);
        q = FbxQuaternion((r[2][1] - r[1][2]) * k, (r[0][2] - r[2][0]) * k, (r[1][0] - r[0][1]) * k, 0.25 / k);
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double k = 2.0 * std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]);
        q = FbxQuaternion(0.25 * k, (r[0][1] + r[1][0]) / k, (r[0][2] + r[2][0]) / k, (r[2][1] - r[1][2]) / k);
    } else if (r[1][1] > r[2][2]) {
        const double k = 2.0 * std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]);
        q = FbxQuaternion((r[0][1] + r[1][0]) / k, 0.25 * k, (r[1][2] + r[2][1]) / k, (r[0][2] - r[2][0]) / k);
    } else {
        const double k = 2.0 * std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]);
        q = FbxQuaternion((r[0][2] + r[2][0]) / k, (r[1][2] + r[2][1]) / k, 0.25 * k, (r[1][0] - r[0][1]) / k);
    }
    rotation = normalized(q);
}

// ---- FbxTime

void FbxTime::SetSecondDouble(double seconds)
{
    // Rounds to the nearest tick, so a product that lands just under a whole tick through
    // floating-point error is not cut down to the one below.
    ticks = static_cast<int64_t>(std::llround(seconds * static_cast<double>(kTicksPerSecond)));
}

// Every mode other than eFrames24 is treated as 30 frames per second.
int64_t FbxTime::GetOneFrameValue(EMode mode)
{
    return mode == EMode::eFrames24 ? kTicksPerSecond / 24 : kTicksPerSecond / 30;
}

// Integer division drops the partial frame: a time 2.9 frames in counts as 2. Negative times also
// round toward zero.
int64_t FbxTime::GetFrameCount(EMode mode) const
{
    return ticks / GetOneFrameValue(mode);
}

// ---- Manager

FbxManager* FbxManager::Create()
{
    return new FbxManager();
}

// Deletes the manager itself, so it must have come from new, as in Create, and the pointer is dead
// once this returns. The objects are destroyed first, while the list that holds them still exists.
void FbxManager::Destroy()
{
    for (auto& object : objects)
        object->Destroy();
    delete this;
}

// ---- Materials

FbxProperty FbxSurfaceMaterial::FindProperty(const char* propertyName)
{
    auto it = properties.find(propertyName ? propertyName : "");
    return FbxProperty(it == properties.end() ? nullptr : &it->second);
}

// The starting values describe an opaque grey surface with no emission, so a material has usable
// settings before anything is assigned to it.
FbxSurfaceLambert::FbxSurfaceLambert()
{
    SetProperty("AmbientColor", FbxDouble3(0.2, 0.2, 0.2));
    SetProperty("AmbientFactor", 1.0);
    SetProperty("DiffuseColor", FbxDouble3(0.8, 0.8, 0.8));
    SetProperty("DiffuseFactor", 1.0);
    SetProperty("EmissiveColor", FbxDouble3(0, 0, 0));
    SetProperty("EmissiveFactor", 1.0);
    SetProperty("TransparentColor", FbxDouble3(0, 0, 0));
    SetProperty("TransparencyFactor", 0.0);
}

FbxSurfacePhong::FbxSurfacePhong()
{
    SetProperty("SpecularColor", FbxDouble3(0.2, 0.2, 0.2));
    SetProperty("SpecularFactor", 1.0);
    SetProperty("ShininessExponent", 20.0);
}

// ---- Mesh

int FbxMesh::GetPolygonSize(int polygon) const
{
    if (polygon < 0 || polygon >= GetPolygonCount())
        return -1;
    const int end = polygon + 1 < GetPolygonCount() ? polygonStarts[polygon + 1] : GetPolygonVertexCount();
    return end - polygonStarts[polygon];
}

// Despite returning an int called a vertex index, this is the polygon's offset into the packed
// corner array, not a control point; GetPolygonVertex gives the latter.
int FbxMesh::GetPolygonVertexIndex(int polygon) const
{
    return polygon >= 0 && polygon < GetPolygonCount() ? polygonStarts[polygon] : -1;
}

int FbxMesh::GetPolygonVertex(int polygon, int position) const
{
    const int size = GetPolygonSize(polygon);
    if (size < 0 || position < 0 || position >= size)
        return -1;
    return polygonVertices[polygonStarts[polygon] + position];
}

void FbxMesh::AddPolygon(const std::vector<int>& corners)
{
    // The start must be recorded before the corners are appended, since it is the array's current
    // length.
    polygonStarts.push_back(GetPolygonVertexCount());
    polygonVertices.insert(polygonVertices.end(), corners.begin(), corners.end());
}

// Resolves a corner to a normal in up to three hops: corner, then control point if mapped that
// way, then the index array unless the reference is direct. With polygon 1 starting at 4 and
// position 2, the corner is 6; if polygonVertices[6] is 9, control-point mapping looks up entry 9.
// Any other mapping mode is read per corner. On false, the output normal is left unchanged.
bool FbxMesh::GetPolygonVertexNormal(int polygon, int position, FbxVector4& normal) const
{
    const FbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    // This check also validates polygon and position, which makes the unchecked array reads below
    // legal.
    if (!normals || GetPolygonVertex(polygon, position) < 0)
        return false;
    const int corner = polygonStarts[polygon] + position;
    int index = corner;
    if (normals->GetMappingMode() == FbxLayerElement::eByControlPoint)
        index = polygonVertices[corner];
    if (normals->GetReferenceMode() != FbxLayerElement::eDirect) {
        if (index < 0 || index >= static_cast<int>(normals->GetIndexArray().size()))
            return false;
        index = normals->GetIndexArray()[index];
    }
    if (index < 0 || index >= static_cast<int>(normals->GetDirectArray().size()))
        return false;
    normal = normals->GetDirectArray()[index];
    return true;
}

// UVs are looked up per corner whatever their mapping mode. A direct layer has one UV for each
// corner in order, so the corner number is itself the index; otherwise the index array supplies
// it. Returns -1 when there is no UV set, no such corner or no index for it.
int FbxMesh::GetTextureUVIndex(int polygon, int position, FbxLayerElement::EType type) const
{
    const FbxLayerElementUV* uvs = layer ? layer->GetUVs(type) : nullptr;
    if (!uvs || GetPolygonVertex(polygon, position) < 0)
        return -1;
    const int corner = polygonStarts[polygon] + position;
    if (uvs->GetReferenceMode() == FbxLayerElement::eDirect)
        return corner;
    return corner < static_cast<int>(uvs->GetIndexArray().size()) ? uvs->GetIndexArray()[corner] : -1;
}

// Copies the index array as stored, without checking that it has an entry for each polygon. The
// output is untouched when the result is false.
bool FbxMesh::GetMaterialIndices(std::vector<int>* indices) const
{
    const FbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
    if (!materials || !indices)
        return false;
    if (materials->GetReferenceMode() != FbxLayerElement::eIndex &&
        materials->GetReferenceMode() != FbxLayerElement::eIndexToDirect)
        return false;
    *indices = materials->GetIndexArray();
    return true;
}

// Splits polygons of more than three corners into a fan around their first corner, which suits
// convex polygons. It first records which old corner and old polygon each new one came from, then
// uses those lists to carry the layer data along. Calling it again does nothing, because no
// polygon is then larger than a triangle.
void FbxMesh::triangulate()
{
    bool needed = false;
    for (int p = 0; p < GetPolygonCount() && !needed; ++p)
        needed = GetPolygonSize(p) > 3;
    if (!needed)
        return;
    std::vector<int> starts;
    std::vector<int> corners;  // old corner index per new corner
    std::vector<int> polygonOf;  // old polygon per new polygon
    for (int p = 0; p < GetPolygonCount(); ++p) {
        const int first = polygonStarts[p];
        const int size = GetPolygonSize(p);
        // Triangles and smaller polygons are kept as they are, so points and lines remain and
        // callers cannot assume a size of 3.
        if (size <= 3) {
            starts.push_back(static_cast<int>(corners.size()));
            for (int j = 0; j < size; ++j)
                corners.push_back(first + j);
            polygonOf.push_back(p);
            continue;
        }
        // A polygon of n corners yields n - 2 triangles with the same winding. A quad whose
        // corners start at 4 becomes (4, 5, 6) and (4, 6, 7).
        for (int j = 1; j + 1 < size; ++j) {
            starts.push_back(static_cast<int>(corners.size()));
            corners.push_back(first);
            corners.push_back(first + j);
            corners.push_back(first + j + 1);
            polygonOf.push_back(p);
        }
    }
    std::vector<int> vertices(corners.size());
    for (size_t i = 0; i < corners.size(); ++i)
        vertices[i] = polygonVertices[corners[i]];
    // Per-corner elements follow their corners; per-polygon ones their polygon.
    auto remapCorners = [&](FbxLayerElement& element, auto& direct) {
        // Elements mapped by control point need no change, because splitting a polygon duplicates
        // corners but leaves control point numbers alone.
        if (element.GetMappingMode() != FbxLayerElement::eByPolygonVertex)
            return;
        if (element.GetReferenceMode() == FbxLayerElement::eDirect) {
            std::remove_reference_t<decltype(direct)> moved;
            // Corners beyond the end of a short array get a default value, so the new array still
            // has one entry per corner.
            for (int c : corners)
                moved.push_back(c < static_cast<int>(direct.size()) ? direct[c] : typename std::remove_reference_t<decltype(direct)>::value_type());
            direct.swap(moved);
        } else {
            std::vector<int> moved;
            // Only the indices move; the direct array they point into is shared and stays as it
            // is. A corner without an index gets -1, which GetPolygonVertexNormal rejects.
            for (int c : corners)
                moved.push_back(c < static_cast<int>(element.GetIndexArray().size()) ? element.GetIndexArray()[c] : -1);
            element.GetIndexArray().swap(moved);
        }
    };
    if (layer) {
        if (FbxLayerElementUV* e = layer->GetUVs())
            remapCorners(*e, e->GetDirectArray());
        if (FbxLayerElementVertexColor* e = layer->GetVertexColors())
            remapCorners(*e, e->GetDirectArray());
        if (FbxLayerElementNormal* e = layer->GetNormals())
            remapCorners(*e, e->GetDirectArray());
        if (FbxLayerElementMaterial* e = layer->GetMaterials()) {
            // Each triangle inherits the material of the polygon it was cut from, with index 0 for
            // polygons that had no entry. Other mappings do not depend on the polygon count and
            // are left alone.
            if (e->GetMappingMode() == FbxLayerElement::eByPolygon) {
                std::vector<int> moved;
                for (int p : polygonOf)
                    moved.push_back(p < static_cast<int>(e->GetIndexArray().size()) ? e->GetIndexArray()[p] : 0);
                e->GetIndexArray().swap(moved);
            }
        }
    }
    // The old arrays are replaced last, since the loops above still read polygon sizes and control
    // points from them.
    polygonStarts.swap(starts);
    polygonVertices.swap(vertices);
}

// Triangulates every mesh reachable from the root, using an explicit stack so that deep
// hierarchies do not exhaust the call stack. A mesh shared by several nodes is processed once in
// effect. The two flags are ignored.
bool FbxGeometryConverter::Triangulate(FbxScene* scene, bool, bool)
{
    if (!scene || !scene->GetRootNode())
        return false;
    std::vector<FbxNode*> stack{scene->GetRootNode()};
    while (!stack.empty()) {
        FbxNode* node = stack.back();
        stack.pop_back();
        if (node->GetMesh())
            node->GetMesh()->triangulate();
        for (int i = 0; i < node->GetChildCount(); ++i)
            stack.push_back(node->GetChild(i));
    }
    return true;
}

// ---- Animation

double FbxAnimCurve::Evaluate(FbxTime time) const
{
    if (keys.empty())
        return 0;
    if (!(keys.front().time < time))
        return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (time < keys[i].time || time == keys[i].time) {
            const double span = static_cast<double>((keys[i].time - keys[i - 1].time).Get());
            const double t = span > 0 ? static_cast<double>((time - keys[i - 1].time).Get()) / span : 1.0;
            return keys[i - 1].value + (keys[i].value - keys[i - 1].value) * t;
        }
    }
    return keys.back().value;
}

// Each curve gets a channel of its own, in the order passed, so position decides meaning: x, y, z
// for translation and scaling, and x, y, z, w for rotation. A null entry still takes its slot and
// keeps later ones from shifting.
void FbxAnimCurveNode::setup(FbxNode* targetNode, EKind k, const std::vector<FbxAnimCurve*>& curves)
{
    target = targetNode;
    kind = k;
    channels.clear();
    for (FbxAnimCurve* c : curves)
        channels.push_back(std::vector<FbxAnimCurve*>{c});
}

// Overlays animation on the node's static transform, component by component. Layers are not
// blended: the first curve node found for each kind wins, in layer order. The kind also serves as
// an index into the three-slot array.
FbxAMatrix FbxAnimEvaluator::GetNodeLocalTransform(FbxNode* node, FbxTime time)
{
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimationStack() : nullptr;
    const FbxAnimCurveNode* curves[3] = {nullptr, nullptr, nullptr};
    if (stack) {
        for (int l = 0; l < stack->GetMemberCount(); ++l) {
            FbxAnimLayer* layer = stack->GetMember(l);
            for (int i = 0; i < layer->GetMemberCount(); ++i) {
                FbxAnimCurveNode* c = layer->GetMember(i);
                if (c->getTarget() == node && !curves[c->getKind()])
                    curves[c->getKind()] = c;
            }
        }
    }
    // Returning the stored matrix directly keeps it exact for nodes without animation, including
    // any shear that splitting and rebuilding would lose.
    if (!curves[0] && !curves[1] && !curves[2])
        return node->GetLocalTransform();
    FbxVector4 t, shear, s;
    FbxQuaternion q;
    double sign;
    node->GetLocalTransform().GetElements(t, q, shear, s, sign);
    // A component without keys keeps its static value, so animating only x leaves y and z in
    // place; Evaluate on an empty curve would give 0 instead.
    auto channel = [&](const FbxAnimCurveNode* c, unsigned i, double fallback) {
        FbxAnimCurve* curve = c->GetCurve(i);
        return curve && curve->KeyGetCount() > 0 ? curve->Evaluate(time) : fallback;
    };
    if (curves[FbxAnimCurveNode::eTranslation])
        for (unsigned i = 0; i < 3; ++i)
            t[i] = channel(curves[FbxAnimCurveNode::eTranslation], i, t[i]);
    if (curves[FbxAnimCurveNode::eScaling])
        for (unsigned i = 0; i < 3; ++i)
            s[i] = channel(curves[FbxAnimCurveNode::eScaling], i, s[i]);
    if (const FbxAnimCurveNode* r = curves[FbxAnimCurveNode::eRotation]) {
        // Quaternion keys, spherically interpolated between the keys around the time.
        const FbxAnimCurve* c[4] = {r->GetCurve(0), r->GetCurve(1), r->GetCurve(2), r->GetCurve(3)};
        // The four rotation curves are read in step: key count and times come from the first, and
        // key k of all four forms one quaternion. If a curve is absent, the static rotation stays.
        if (c[0] && c[1] && c[2] && c[3] && c[0]->KeyGetCount() > 0) {
            const int n = c[0]->KeyGetCount();
            auto key = [&](int k) {
                return FbxQuaternion(c[0]->KeyGet(k).value, c[1]->KeyGet(k).value, c[2]->KeyGet(k).value,
                                     c[3]->KeyGet(k).value);
            };
            if (!(c[0]->KeyGet(0).time < time)) {
                q = key(0);
            } else if (!(time < c[0]->KeyGet(n - 1).time)) {
                q = key(n - 1);
            } else {
                // The two end checks above guarantee a key on each side of the time, so the search
                // stops with k - 1 and k around it.
                int k = 1;
                while (k < n && c[0]->KeyGet(k).time < time)
                    ++k;
                const FbxTime a = c[0]->KeyGet(k - 1).time, b = c[0]->KeyGet(k).time;
                const double span = static_cast<double>((b - a).Get());
                q = slerp(key(k - 1), key(k), span > 0 ? static_cast<double>((time - a).Get()) / span : 1.0);
            }
        }
    }
    return FbxAMatrix::fromTQS(t, q, s);
}

// Multiplies parents on the left while climbing, so the node's own transform acts first and the
// root's last. The scene correction goes on once, outside the root, which is how unit and axis
// conversion reach every node. A null node gives identity, and the pivot set and both flags are
// ignored.
FbxAMatrix FbxAnimEvaluator::GetNodeGlobalTransform(FbxNode* node, FbxTime time, FbxNode::EPivotSet, bool, bool)
{
    if (!node)
        return FbxAMatrix();
    FbxAMatrix global = GetNodeLocalTransform(node, time);
    for (FbxNode* p = node->GetParent(); p; p = p->GetParent())
        global = GetNodeLocalTransform(p, time) * global;
    return scene ? scene->getCorrection() * global : global;
}

// ---- Scene

FbxScene::FbxScene() : evaluator(this) {}

// The root is created straight away because createNode makes the scene's first node its root;
// whatever is created later finds that slot taken.
FbxScene* FbxScene::Create(FbxManager* m, const char* name)
{
    FbxScene* scene = m->make<FbxScene>(name);
    scene->createNode("RootNode");
    return scene;
}

// Apart from the very first node, the new node is not linked to a parent here. Until it is
// attached, traversals from the root do not reach it.
FbxNode* FbxScene::createNode(const char* nodeName)
{
    FbxNode* node = FbxNode::Create(GetFbxManager(), nodeName);
    node->setScene(this);
    if (!root)
        root = node;
    return node;
}

void FbxScene::FillAnimStackNameArray(std::vector<std::string>& names) const
{
    names.clear();
    for (FbxAnimStack* s : stacks)
        names.push_back(s->GetName());
}

// Applies a change of space to the whole scene. The newest transform goes on the left, so
// successive conversions act in call order.
void FbxScene::prependTransform(const FbxAMatrix& m)
{
    correction = m * correction;
    std::vector<FbxNode*> stack{root};
    while (!stack.empty()) {
        FbxNode* node = stack.back();
        stack.pop_back();
        if (!node)
            continue;
        if (FbxMesh* mesh = node->GetMesh()) {
            for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eSkin); ++d) {
                FbxSkin* skin = mesh->GetDeformer(d, FbxDeformer::eSkin);
                for (int c = 0; c < skin->GetClusterCount(); ++c) {
                    FbxCluster* cluster = skin->GetCluster(c);
                    FbxAMatrix a, b;
                    // Both bind matrices are in the old space and must move with the correction.
                    // Multiplying both by m leaves inverse(link) * transform unchanged, since the
                    // m factors cancel, so the skin keeps its bind pose relative to the bones.
                    cluster->SetTransformMatrix(m * cluster->GetTransformMatrix(a));
                    cluster->SetTransformLinkMatrix(m * cluster->GetTransformLinkMatrix(b));
                }
            }
        }
        for (int i = 0; i < node->GetChildCount(); ++i)
            stack.push_back(node->GetChild(i));
    }
}

const FbxSystemUnit FbxSystemUnit::cm(1.0);

// Rescales the scene from the unit in its settings to this one. Going from a factor of 100 to 1
// gives s = 100, so a point at 2 ends up at 200. Nonpositive factors leave the scene unchanged.
void FbxSystemUnit::ConvertScene(FbxScene* scene, const ConversionOptions&) const
{
    if (!scene)
        return;
    const double from = scene->GetGlobalSettings().GetSystemUnit().GetScaleFactor();
    if (from <= 0 || scaleFactor <= 0)
        return;
    const double s = from / scaleFactor;
    scene->prependTransform(FbxAMatrix(FbxVector4(0, 0, 0), FbxVector4(0, 0, 0), FbxVector4(s, s, s)));
    // Recording the new unit makes a repeated conversion harmless: the ratio is then 1.
    scene->GetGlobalSettings().SetSystemUnit(*this);
}

// Unlike the unit conversion, the source system comes from the caller and not from the scene's
// settings, so calling this twice with the same arguments applies the map twice.
void FbxAxisSystem::ConvertScene(FbxScene* scene, const FbxAxisSystem& from) const
{
    if (!scene)
        return;
    // Row r of the map picks the source component that becomes target axis r.
    FbxAMatrix m;
    // The matrix starts as identity, and its diagonal ones would mix with the axes placed below,
    // so the 3x3 part is cleared first.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.set(r, c, 0);
    auto place = [&](int targetAxis, int sourceAxis, int sourceSign, int targetSign) {
        if (sourceAxis >= 0 && sourceAxis < 3 && targetAxis >= 0 && targetAxis < 3)
            m.set(targetAxis, sourceAxis, static_cast<double>(sourceSign * targetSign));
    };
    // Up goes to up, front to front and the remaining axis to its counterpart, negated where the
    // signs differ. From positive Y up (axis 1) to positive Z up (axis 2), the first call sets
    // m[2][1] = 1, so a height of 5 in y becomes 5 in z.
    place(up, from.up, from.upSign, upSign);
    place(front, from.front, from.frontSign, frontSign);
    place(coord, from.coord, from.coordSign, coordSign);
    scene->prependTransform(m);
    scene->GetGlobalSettings().SetAxisSystem(*this);
}

}  // namespace meshpress
