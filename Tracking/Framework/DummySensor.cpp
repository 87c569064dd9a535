/*
 * Provides poses that are configured or set by text commands instead of being measured from
 * frames. readConfiguration registers one coordinate system per SensorCOS node and stores its
 * pose; sensorCommand then reads or changes these poses through runCommand. One matrix is kept per
 * coordinate system, in the WORLD form, and the CAMERA form is its inverse, computed on demand and
 * inverted back after a change. Commands address a coordinate system by its position in cosIDs,
 * whose entry is the key into poses, so the configuration has to be read before a command can find
 * a pose.
 */
#include "Tracking/Framework/DummySensor.h"

#include <trelvo/Rotation.h>

#include "Common/System/Logging.h"
#include "Common/Camera/PoseHelpers.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/SensorFactory.h"

#include <Eigen/Geometry>
#include <Eigen/SVD>

#include <cmath>
#include <exception>
#include <sstream>

// The number is the same one the constructor stores in sensorType. The class name is fully
// qualified because this line stands outside the namespaces.
TRELVO_REGISTER_SENSOR(2, DummySensor, new ::trelvo::tracking::DummySensor())

namespace trelvo {
namespace tracking {

namespace {

const float DEGREES_TO_RADIANS = 0.017453292f;

// Pose from a quaternion and a translation; false (with the identity
// rotation) when q is not of unit length. cosNumber is 1-based.
bool poseFromQuaternionAndTranslation(math::FMatrix& out, Vector4d q, const Vector3d& t, int cosNumber)
{
    bool ok = true;
    // The limit applies to the squared length, so lengths from about 0.9995 to 1.0005 pass. An
    // all-zero quaternion is off by 1 and takes the fallback, which still keeps the given
    // translation.
    if (std::fabs(q.squaredNorm() - 1.0f) >= 0.001f) {
        logError("Invalid rotation (%.03f, %.03f, %.03f, %.03f) given in the sensor COS '%i'. Using the default "
                 "(0, 0, 0, 1).",
                 q.x, q.y, q.z, q.w, cosNumber);
        q = Vector4d(0.0f, 0.0f, 0.0f, 1.0f);
        ok = false;
    }
    math::rotationTranslationToMatrix(out, Rotation(q), t);
    return ok;
}

// Accepts a matrix of three or four rows whose 3x3 block is close to a rotation. The negated
// comparisons make NaN fail as well.
bool isValidTransformation(const math::FMatrix& m)
{
    if (m.cols != 4 || m.rows < 3 || !m.data)
        return false;
    const float block[9] = {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2)};
    // A determinant near 1 rules out reflections but not stretching: diag(2, 0.5, 1) has
    // determinant 1 and is rejected below, where its first column gives 4 - 1 = 3.
    const float det = block[0] * (block[4] * block[8] - block[5] * block[7]) -
                      block[1] * (block[3] * block[8] - block[5] * block[6]) +
                      block[2] * (block[3] * block[7] - block[4] * block[6]);
    if (!(std::fabs(det - 1.0f) <= 0.001f))
        return false;
    for (int c = 0; c < 3; ++c) {
        // An upper limit is enough here: a determinant cannot exceed the product of the column
        // lengths, so with the other two columns bounded, none can be much shorter than 1.
        const float squared = block[c] * block[c] + block[3 + c] * block[3 + c] + block[6 + c] * block[6 + c];
        if (!(squared - 1.0f < 0.01f))
            return false;
    }
    if (m.rows >= 4) {
        if (m(3, 0) != 0.0f || m(3, 1) != 0.0f || m(3, 2) != 0.0f || m(3, 3) != 1.0f)
            return false;
    }
    return true;
}

math::FMatrix homogeneous(const float* m16)
{
    math::FMatrix m(4, 4);
    m.setFromArray(m16);
    return m;
}

math::FMatrix rotationMatrix(const Vector3d& eulerRadians)
{
    float m16[16];
    Rotation(eulerRadians).getRotationMatrix4x4(m16);
    return homogeneous(m16);
}

math::FMatrix translationMatrix(const Vector3d& t)
{
    math::FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    m(0, 3) = t.x;
    m(1, 3) = t.y;
    m(2, 3) = t.z;
    return m;
}

// Numbers of a command parameter: reading stops at the first token that is
// not a number; that one and all later ones are missing.
class ParameterReader {
public:
    explicit ParameterReader(const std::string& text) : stream(text), good(true) {}

    // Once a read has failed, good stays false, so the text "1 2 x 4" yields 1 and 2 and then
    // nothing more.
    bool next(float& value)
    {
        if (good && (stream >> value))
            return true;
        good = false;
        return false;
    }

    float nextOrZero()
    {
        float value = 0.0f;
        return next(value) ? value : 0.0f;
    }

    Vector3d nextVector3()
    {
        // Separate statements fix the reading order; as constructor arguments the three calls
        // could be evaluated in any order.
        const float x = nextOrZero();
        const float y = nextOrZero();
        const float z = nextOrZero();
        return Vector3d(x, y, z);
    }

    // An unsigned index after the other values; hasIndex tells whether one was given.
    size_t nextIndex(bool& hasIndex)
    {
        unsigned long value = 0;
        hasIndex = good && static_cast<bool>(stream >> value);
        if (!hasIndex) {
            good = false;
            return 0;
        }
        return static_cast<size_t>(value);
    }

private:
    std::istringstream stream;
    bool good;
};

// The stream's default precision applies, so values are written with six significant digits:
// 0.12345678 becomes 0.123457.
std::string joinNumbers(const float* values, int count)
{
    std::ostringstream out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out << ' ';
        out << values[i];
    }
    return out.str();
}

bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    // The length is compared first, as the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() &&
           common::equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

DummySensor::DummySensor()
{
    sensorType = 2;
}

DummySensor::~DummySensor()
{
    cosIDs.clear();
}

bool DummySensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    Sensor::readConfiguration(xml, xpath, base);
    cosIDs.clear();
    const int count = xml.getNodeCount(xpath + "/SensorCOS");
    // XPath positions begin at 1 while cosIDs begins at 0, so SensorCOS[1] is the coordinate
    // system that commands call index 0.
    for (int i = 1; i <= count; ++i) {
        const std::string cosPath = xpath + "/SensorCOS[" + std::to_string(i) + "]";
        const std::string name = xml.getString(cosPath, "/SensorCosID/text()");
        const Vector3d translation(xml.getFloat(cosPath, "/Parameters/Pose/Translation/X/text()"),
                                   xml.getFloat(cosPath, "/Parameters/Pose/Translation/Y/text()"),
                                   xml.getFloat(cosPath, "/Parameters/Pose/Translation/Z/text()"));
        const Vector4d rotation(xml.getFloat(cosPath, "/Parameters/Pose/Rotation/X/text()"),
                                xml.getFloat(cosPath, "/Parameters/Pose/Rotation/Y/text()"),
                                xml.getFloat(cosPath, "/Parameters/Pose/Rotation/Z/text()"),
                                xml.getFloat(cosPath, "/Parameters/Pose/Rotation/W/text()"));
        const int id = addCoordinateSystem(name);
        cosIDs.push_back(id);
        math::FMatrix pose(4, 4);
        // The result is not needed: with an invalid rotation the coordinate system is still added,
        // using the identity rotation and the configured translation.
        poseFromQuaternionAndTranslation(pose, rotation, translation, id);
        poses[id] = pose;
    }
    return true;
}

// Frames and the camera have no influence on the poses, so both calls do nothing.
void DummySensor::processFrame(Frame*) {}

void DummySensor::setCamera(const MobileCamera&) {}

// Index is a position in cosIDs, not a coordinate system id. Testing both containers also means
// that a later poses[...] finds an entry instead of inserting one.
bool DummySensor::isValidIndex(size_t index) const
{
    return index < cosIDs.size() && poses.count(cosIDs[index]) != 0;
}

bool DummySensor::checkIndex(size_t index) const
{
    if (isValidIndex(index))
        return true;
    logError("DummySensor: COS with index %i does not exist.", static_cast<int>(index));
    return false;
}

// Falls back to 0 without logging. Index 0 may itself be missing when nothing is configured, so
// the methods that use the result still call checkIndex.
size_t DummySensor::silentIndex(size_t index) const
{
    return isValidIndex(index) ? index : 0;
}

bool DummySensor::getPoseOf(size_t index, Form form, math::FMatrix& out)
{
    if (!checkIndex(index))
        return false;
    const math::FMatrix& m = poses[cosIDs[index]];
    out = form == WORLD ? m : m.inverse();
    return true;
}

// Writes the quaternion as x y z w followed by the translation, the same order in which the
// setQuaternionAndTranslation commands read them.
std::string DummySensor::quaternionAndTranslationText(size_t index, Form form)
{
    math::FMatrix m;
    if (!getPoseOf(index, form, m))
        return "Error";
    Eigen::Matrix3f block;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            block(r, c) = m(r, c);
    }
    // Nearest proper rotation by polar decomposition.
    Eigen::JacobiSVD<Eigen::Matrix3f> svd(block, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3f u = svd.matrixU();
    // A quaternion cannot express a reflection, so when the product has a negative determinant one
    // column of u is negated to turn it positive.
    const float s = (u * svd.matrixV().transpose()).determinant() < 0.0f ? -1.0f : 1.0f;
    u.col(0) *= s;
    const Eigen::Matrix3f rotation = u * svd.matrixV().transpose();
    const Eigen::Quaternionf q(rotation);
    const float values[7] = {q.x(), q.y(), q.z(), q.w(), m(0, 3), m(1, 3), m(2, 3)};
    return joinNumbers(values, 7);
}

// Writes the first twelve elements in storage order, the same twelve the setTransformation
// commands read; the constant last row is left out.
std::string DummySensor::transformationText(size_t index, Form form)
{
    math::FMatrix m;
    if (!getPoseOf(index, form, m))
        return "Error";
    float values[12];
    for (int i = 0; i < 12; ++i)
        values[i] = m.data[i];
    return joinNumbers(values, 12);
}

void DummySensor::rotate(size_t index, Form form, const Vector3d& eulerRadians)
{
    if (!checkIndex(index))
        return;
    math::FMatrix& m = poses[cosIDs[index]];
    const math::FMatrix r = rotationMatrix(eulerRadians);
    // For CAMERA the inverse is what gets rotated, and inverting again returns to the stored form.
    // The new factor stands on the right in both cases, so the order of successive rotations
    // matters.
    m = form == WORLD ? m * r : (m.inverse() * r).inverse();
}

void DummySensor::translate(size_t index, Form form, const Vector3d& translation)
{
    if (!checkIndex(index))
        return;
    math::FMatrix& m = poses[cosIDs[index]];
    const math::FMatrix t = translationMatrix(translation);
    // With no rotation and a stored x of 5, moving by 1 gives 6 for WORLD. For CAMERA the inverse
    // goes from -5 to -4, so the stored x becomes 4.
    m = form == WORLD ? m * t : (m.inverse() * t).inverse();
}

// Validation runs on the WORLD form, the one that is stored, and before the assignment, so a
// rejected matrix leaves the old pose in place.
bool DummySensor::setTransformation(size_t index, Form form, const math::FMatrix& matrix)
{
    const math::FMatrix world = form == WORLD ? matrix : matrix.inverse();
    if (!checkIndex(index))
        return false;
    if (!isValidTransformation(world)) {
        logError("DummySensor: Given transformation matrix is invalid.");
        return false;
    }
    poses[cosIDs[index]] = world;
    return true;
}

bool DummySensor::setQuaternionAndTranslation(size_t index, Form form, const Vector4d& q, const Vector3d& t)
{
    const int cosNumber = static_cast<int>(index) + 1;
    if (form == WORLD) {
        if (!checkIndex(index))
            return false;
        math::FMatrix pose(4, 4);
        // Unlike in readConfiguration, the identity fallback is not stored here: an invalid
        // quaternion fails the command and the pose stays as it was.
        if (!poseFromQuaternionAndTranslation(pose, q, t, cosNumber)) {
            logError("DummySensor::setQuaternionAndTranslation(): Given rotation and translation could not produce "
                     "a valid pose.");
            return false;
        }
        poses[cosIDs[index]] = pose;
        return true;
    }
    math::FMatrix pose(4, 4);
    if (!poseFromQuaternionAndTranslation(pose, q, t, cosNumber)) {
        logError("DummySensor::setQuaternionAndTranslationCamera(): Given rotation and translation could not "
                 "produce a valid pose.");
        return false;
    }
    // The CAMERA path leaves the index check to setTransformation, so an invalid quaternion is
    // reported before an invalid index.
    return setTransformation(index, WORLD, pose.inverse());
}

// Turns exceptions from a command into a log entry and the reply "Error". The text is logged
// through "%s" so that percent signs in a command or parameter are not read as format specifiers.
std::string DummySensor::sensorCommand(const std::string& command, const std::string& parameter)
{
    try {
        return runCommand(command, parameter);
    } catch (const std::exception& e) {
        const std::string text =
            "Failed to process sensor command '" + command + "(" + parameter + ")': " + e.what();
        logError("%s", text.c_str());
    } catch (...) {
        const std::string text = "Failed to process sensor command '" + command + "(" + parameter + ")'";
        logError("%s", text.c_str());
    }
    return "Error";
}

std::string DummySensor::runCommand(const std::string& command, const std::string& parameter)
{
    const bool byIndex = endsWithNoCase(command, "ByIndex");
    // The suffix has 7 characters: "rotateWorldByIndex" becomes "rotateWorld" with byIndex set.
    // Without the suffix a command addresses index 0.
    const std::string name = byIndex ? command.substr(0, command.size() - 7) : command;
    ParameterReader reader(parameter);
    bool hasIndex = false;

    // Index of a getter: an invalid one addresses index 0.
    auto readGetIndex = [&]() -> size_t {
        if (!byIndex)
            return 0;
        return silentIndex(reader.nextIndex(hasIndex));
    };
    // Index of a command that changes a pose: an explicit index that names no
    // coordinate system is an error instead of a change of index 0.
    auto readChangeIndex = [&](bool& explicitInvalid) -> size_t {
        explicitInvalid = false;
        if (!byIndex)
            return 0;
        // The index is the last token, so this must run after the command's values have been read.
        // With "0.1 0.2 1" a rotation takes 1 as its z value, finds no index and addresses index
        // 0.
        const size_t index = reader.nextIndex(hasIndex);
        if (hasIndex && !isValidIndex(index)) {
            // Called for its log entry; the failure itself is passed on through explicitInvalid.
            checkIndex(index);
            explicitInvalid = true;
        }
        return silentIndex(index);
    };

    struct GetCommand {
        const char* name;
        bool quaternion;
        Form form;
    };
    // Names are listed without the ByIndex suffix and compared as a whole, ignoring case, so the
    // order of the entries does not matter.
    static const GetCommand GETTERS[] = {
        {"getQuaternionAndTranslationWorld", true, WORLD},
        {"getQuaternionAndTranslationCamera", true, CAMERA},
        {"getTransformationWorld", false, WORLD},
        {"getTransformationCamera", false, CAMERA},
    };
    for (const GetCommand& getter : GETTERS) {
        if (!common::equalsNoCase(name, getter.name))
            continue;
        const size_t index = readGetIndex();
        return getter.quaternion ? quaternionAndTranslationText(index, getter.form)
                                 : transformationText(index, getter.form);
    }

    struct MoveCommand {
        const char* name;
        bool rotation;
        bool degrees;
        Form form;
    };
    // A rotation name without a unit means radians, the same as its Rad form; the Deg forms are
    // converted before use.
    static const MoveCommand MOVES[] = {
        {"rotateWorld", true, false, WORLD},       {"rotateWorldRad", true, false, WORLD},
        {"rotateCamera", true, false, CAMERA},     {"rotateCameraRad", true, false, CAMERA},
        {"rotateWorldDeg", true, true, WORLD},     {"rotateCameraDeg", true, true, CAMERA},
        {"translateWorld", false, false, WORLD},   {"translateCamera", false, false, CAMERA},
    };
    for (const MoveCommand& move : MOVES) {
        if (!common::equalsNoCase(name, move.name))
            continue;
        Vector3d values = reader.nextVector3();
        bool explicitInvalid = false;
        const size_t index = readChangeIndex(explicitInvalid);
        if (explicitInvalid)
            return "Error";
        if (move.degrees)
            values = Vector3d(values.x * DEGREES_TO_RADIANS, values.y * DEGREES_TO_RADIANS,
                              values.z * DEGREES_TO_RADIANS);
        if (move.rotation)
            rotate(index, move.form, values);
        else
            translate(index, move.form, values);
        return "Done";
    }

    const bool setQuaternionWorld = common::equalsNoCase(name, "setQuaternionAndTranslationWorld");
    if (setQuaternionWorld || common::equalsNoCase(name, "setQuaternionAndTranslationCamera")) {
        // Read one by one for a fixed order, quaternion first, then translation, then the optional
        // index. Missing numbers become 0, so an empty parameter gives a zero quaternion and the
        // reply "Error".
        const float qx = reader.nextOrZero();
        const float qy = reader.nextOrZero();
        const float qz = reader.nextOrZero();
        const float qw = reader.nextOrZero();
        const Vector4d q(qx, qy, qz, qw);
        const Vector3d t = reader.nextVector3();
        bool explicitInvalid = false;
        const size_t index = readChangeIndex(explicitInvalid);
        if (explicitInvalid)
            return "Error";
        return setQuaternionAndTranslation(index, setQuaternionWorld ? WORLD : CAMERA, q, t) ? "Done" : "Error";
    }

    const bool setWorld = common::equalsNoCase(name, "setTransformationWorld");
    if (setWorld || common::equalsNoCase(name, "setTransformationCamera")) {
        math::FMatrix m(4, 4);
        m.setDiagonal(1.0f);
        // Values missing among the first three become 0, while later ones keep the identity's. For
        // WORLD, "1 0 0" therefore sets the identity, whereas an empty parameter leaves the block
        // with determinant 0, which setTransformation rejects.
        for (int i = 0; i < 12; ++i) {
            float value = 0.0f;
            if (reader.next(value))
                m.data[i] = value;
            else if (i < 3)
                m.data[i] = 0.0f;
        }
        bool explicitInvalid = false;
        const size_t index = readChangeIndex(explicitInvalid);
        if (explicitInvalid)
            return "Error";
        return setTransformation(index, setWorld ? WORLD : CAMERA, m) ? "Done" : "Error";
    }

    // Reached when no name matched; this reply differs from "Error" and nothing is logged.
    return "Unknown Command";
}

}  // namespace tracking
}  // namespace trelvo
