/*
 * Turns camera calibration XML into a MobileCamera and writes one back as XML. The file and text
 * readers load a document and hand it to readCameraCalibrationDocument, which resets the target
 * and picks the pinhole or Scaramuzza reader by the Type attribute. Those readers check their
 * numbers through a CalibrationValues object that remembers a refusal, so they can read on and
 * give up later with one test. Both writers fill a fresh document through
 * writeCameraCalibrationDocument and differ in where the result goes.
 */
#include "Common/Camera/CameraCalibration.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>

#include "Common/Camera/CameraModel.h"
#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"

namespace trelvo {

namespace {

// Reals are written with 20 significant digits so that they read back exactly.
const int kRealPrecision = 20;

// Reads the leading number and ignores what follows, so "12 mm" gives 12. A number too large for a
// float makes the stream fail and comes back as 0, which is why the callers look at the text with
// strtod as well.
float stringToFloat(const std::string& text)
{
    std::istringstream in(text);
    float value = 0.0f;
    in >> value;
    if (in.fail() || in.bad())
        return 0.0f;
    return value;
}

std::string realText(float value)
{
    return common::toString(value, kRealPrecision);
}

std::string unsignedText(uint32_t value)
{
    return common::toString(value);
}

// Probes the file by opening and closing it, so a missing one is turned away before an XML
// document is created. The loader gets the path again and not this handle.
bool canOpenForReading(const Path& path)
{
    const char* name = path.asUTF8();
    if (!name || !*name)
        return false;
    std::FILE* file = common::openFile(path, "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// Largest calibration resolution side and largest magnitude of a focal
// length or principal point: beyond them a camera is not plausible, and the
// model's results stop being finite or precise.
const long kMaxResolution = 65536;
const float kMaxIntrinsic = 1e7f;

// Reads the numbers of a calibration. A value whose text is missing or does
// not start with a number reads as 0, as ever; a value that is not finite,
// does not fit its type or lies outside its plausible range is refused with
// an error line, and the whole read fails.
class CalibrationValues {
public:
    explicit CalibrationValues(xml::IXml& document) : m_document(document) {}

    // Stays false after the first refusal. The readers ask late, so several bad values in one
    // document each get their error line.
    bool ok() const { return m_ok; }

    // A bound of 0 means that only the range of float limits the value.
    float real(const char* xpath, float bound = 0.0f)
    {
        const std::string text = m_document.getString(xpath);
        if (text.empty())
            return 0.0f;
        const char* start = text.c_str();
        char* end = nullptr;
        const double value = std::strtod(start, &end);
        if (end == start)
            return stringToFloat(text);
        // Catches what stringToFloat would silently turn into 0: "1e39" is finite as a double but
        // above the largest float, so it is refused here.
        if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max() ||
            (bound > 0.0f && std::fabs(value) > bound)) {
            // The 1e7 in the message repeats kMaxIntrinsic; change the two together, and likewise
            // kMaxResolution with the message in resolution().
            refuse(xpath, text, bound > 0.0f ? "is not a finite number of at most 1e7" : "is not a finite number");
            return 0.0f;
        }
        return stringToFloat(text);
    }

    int resolution(const char* xpath)
    {
        const std::string text = m_document.getString(xpath);
        if (text.empty())
            return 0;
        const char* start = text.c_str();
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE
        // would refuse a good number.
        errno = 0;
        const long long value = std::strtoll(start, &end, 10);
        if (end == start)
            return 0;
        // A written 0 is refused, while a missing element has already returned 0 above and counts
        // as no resolution. "1920.5" passes as 1920, since strtoll stops at the point.
        if (errno == ERANGE || value < 1 || value > kMaxResolution) {
            refuse(xpath, text, "is not a whole number from 1 to 65536");
            return 0;
        }
        return static_cast<int>(value);
    }

    // Shortens the XPath for the log: "/Camera/FocalLength/X/text()" becomes "FocalLength/X".
    void refuse(const char* xpath, const std::string& text, const char* why)
    {
        std::string name(xpath);
        const std::string prefix = "/Camera/";
        if (name.compare(0, prefix.size(), prefix) == 0)
            name.erase(0, prefix.size());
        const std::size_t suffix = name.rfind("/text()");
        if (suffix != std::string::npos)
            name.erase(suffix);
        logError("Camera calibration refused: %s (%s) %s", name.c_str(), text.c_str(), why);
        m_ok = false;
    }

private:
    xml::IXml& m_document;
    bool m_ok = true;
};

// Hands the size back as well as setting it on the target, because the camera model needs the same
// two numbers. A refused side arrives as 0 and is noticed later through ok().
void readCalibrationResolution(CalibrationValues& values, MobileCamera* target, int& width, int& height)
{
    width = values.resolution("/Camera/CalibrationResolution/X/text()");
    height = values.resolution("/Camera/CalibrationResolution/Y/text()");
    target->setImageSize(width, height);
}

// The camera the read built must give finite working values and projection.
bool cameraIsFinite(const MobileCamera& camera)
{
    const float values[] = {camera.fx, camera.fy, camera.cx, camera.cy, camera.invFx, camera.invFy,
                            camera.offsetX, camera.offsetY, camera.skew};
    for (float v : values) {
        if (!std::isfinite(v))
            return false;
    }
    // Without a resolution (none in the file) there is no projection to check.
    if (camera.width == 0 || camera.height == 0)
        return true;
    float projection[16];
    // Each of the rotations 0 to 3 is tried, and a single non-finite entry among the 16 refuses
    // the camera.
    for (int rotation = 0; rotation < 4; ++rotation) {
        camera.getProjectionMatrix(0.1f, 10000.0f, projection, rotation, true);
        for (float v : projection) {
            if (!std::isfinite(v))
                return false;
        }
    }
    return true;
}

}  // namespace

// A piece that is no number still takes its place as 0. For the polynomials the index is the
// power, so dropping a piece would shift the later coefficients.
void parseFloatList(const std::string& text, std::vector<float>& out)
{
    out.clear();
    std::vector<std::string> pieces;
    common::split(text, " ", &pieces);
    for (const std::string& piece : pieces)
        out.push_back(stringToFloat(piece));
}

bool readCameraCalibrationXMLFile(const Path& path, MobileCamera* target)
{
    if (!target || !canOpenForReading(path))
        return false;
    std::unique_ptr<xml::IXml> document(xml::createXml(true));
    if (!document || !document->loadFromFile(path, true))
        return false;
    return readCameraCalibrationDocument(target, *document);
}

bool readCameraCalibrationXML(const std::string& text, MobileCamera* target)
{
    // loadFromMemory takes the length as an int, so a longer text must be turned away before the
    // cast.
    if (!target || text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    std::unique_ptr<xml::IXml> document(xml::createXml(false));
    if (!document || !document->loadFromMemory(text.data(), static_cast<int>(text.size()), true))
        return false;
    return readCameraCalibrationDocument(target, *document);
}

bool readCameraCalibrationDocument(MobileCamera* target, xml::IXml& document)
{
    if (!target)
        return false;
    // Tested before the reset below, so a document without a Camera element leaves the target as
    // it was.
    if (document.getInt("count(/Camera)") <= 0)
        return false;
    const int typeCount = document.getInt("count(/Camera/@Type)");
    *target = MobileCamera();
    if (typeCount == 0)
        return readPinholeCalibration(document, target);
    // Lower-casing lets Type="Scaramuzza" match. For an unknown type the target has already been
    // reset when false is returned.
    const std::string type = common::toLower(document.getString("/Camera/@Type"));
    if (type.empty() || type == "pinhole")
        return readPinholeCalibration(document, target);
    if (type == "scaramuzza")
        return readScaramuzzaCalibration(document, target);
    logError("Camera model of type '%s' not supported.", type.c_str());
    return false;
}

bool readPinholeCalibration(xml::IXml& document, MobileCamera* target)
{
    if (!target)
        return false;
    CalibrationValues values(document);
    int width = 0;
    int height = 0;
    readCalibrationResolution(values, target, width, height);

    const float fx = values.real("/Camera/FocalLength/X/text()", kMaxIntrinsic);
    const float fy = values.real("/Camera/FocalLength/Y/text()", kMaxIntrinsic);
    const float cx = values.real("/Camera/PrincipalPoint/X/text()", kMaxIntrinsic);
    const float cy = values.real("/Camera/PrincipalPoint/Y/text()", kMaxIntrinsic);
    target->setIntrinsics(fx, fy, cx, cy);

    const float k1 = values.real("/Camera/Distortion/k1/text()");
    const float k2 = values.real("/Camera/Distortion/k2/text()");
    const float p1 = values.real("/Camera/Distortion/p1/text()");
    const float p2 = values.real("/Camera/Distortion/p2/text()");
    target->setDistortion(Vector4d(k1, k2, p1, p2));
    if (!values.ok())
        return false;

    // The model looks along -z: it always gets the file's focal lengths negated.
    PinholeCameraModel model;
    model.setImageSize(width, height);
    // A missing focal length was read as 0, and init refuses it here, so such a document fails
    // without an error line of its own.
    if (!model.init(-fx, -fy, cx, cy))
        return false;
    target->setCameraModel(model);
    // Runs after the model is set, since the whole camera is checked and not just the numbers from
    // the document.
    if (!cameraIsFinite(*target)) {
        logError("Camera calibration refused: the camera it describes gives values that are not finite");
        return false;
    }
    return true;
}

bool readScaramuzzaCalibration(xml::IXml& document, MobileCamera* target)
{
    if (!target)
        return false;
    CalibrationValues values(document);
    int width = 0;
    int height = 0;
    readCalibrationResolution(values, target, width, height);
    // Placeholder pinhole-style intrinsics; the model does the projection.
    target->setIntrinsics(1.0f, 1.0f, 0.0f, 0.0f);

    const float cx = values.real("/Camera/PrincipalPoint/X/text()", kMaxIntrinsic);
    const float cy = values.real("/Camera/PrincipalPoint/Y/text()", kMaxIntrinsic);

    std::unique_ptr<ScaramuzzaCameraModel> model(new ScaramuzzaCameraModel());
    model->setImageSize(width, height);

    const float C = values.real("/Camera/ScaramuzzaParameters/C/text()");
    const float D = values.real("/Camera/ScaramuzzaParameters/D/text()");
    const float E = values.real("/Camera/ScaramuzzaParameters/E/text()");

    std::vector<float> world2cam;
    std::vector<float> cam2world;
    const char* const lists[2] = {"/Camera/ScaramuzzaParameters/World2cam/text()",
                                  "/Camera/ScaramuzzaParameters/Cam2world/text()"};
    for (int i = 0; i < 2; ++i) {
        const std::string text = document.getString(lists[i]);
        std::vector<float>& out = i == 0 ? world2cam : cam2world;
        parseFloatList(text, out);
        std::vector<std::string> pieces;
        common::split(text, " ", &pieces);
        // Looks at the same pieces a second time as doubles, because parseFloatList has already
        // turned an overflowing one into 0.
        for (const std::string& piece : pieces) {
            const double value = std::strtod(piece.c_str(), nullptr);
            if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
                values.refuse(lists[i], piece, "is not a finite number");
                // Leaves only the loop over the pieces, so each list reports at most one bad piece
                // and the second list is still checked.
                break;
            }
        }
    }

    float maxDistance = values.real("/Camera/ScaramuzzaParameters/MaxToleratedDistanceFromCenter/text()");
    // A missing or zero limit becomes 1e10 pixels, in effect none; kept at 0 it would make
    // isInImage reject each pixel.
    if (maxDistance == 0.0f)
        maxDistance = 1e10f;
    if (!values.ok())
        return false;

    // cam2world comes before world2cam here, the reverse of the order in which the lists were
    // read. Both are float vectors, so the compiler would not notice a swap.
    if (!model->setParameters(C, D, E, cx, cy, cam2world, world2cam, maxDistance))
        return false;
    target->setCameraModel(*model);
    return true;
}

// Writes no Type attribute, which the reader takes as pinhole. Each parent node is added before
// its children, as their path has to select it.
bool writeCameraCalibrationDocument(const MobileCamera& source, xml::IXml& document, const std::string& parentXPath)
{
    // With the parent "/" this becomes "//Camera", which in XPath selects Camera elements at any
    // depth; the fresh documents of the two writers below hold just one.
    const std::string camera = parentXPath + "/Camera";
    document.addNode(parentXPath, "Camera", "");
    document.addNode(camera, "Name", "Unnamed camera");
    document.addNode(camera, "Info", "Intrinsic calibration exported from trelvoSDK");

    document.addNode(camera, "CalibrationResolution", "");
    const std::string resolution = camera + "/CalibrationResolution";
    document.addNode(resolution, "X", unsignedText(source.width));
    document.addNode(resolution, "Y", unsignedText(source.height));

    document.addNode(camera, "FocalLength", "");
    const std::string focalLength = camera + "/FocalLength";
    // The sign is dropped because the file holds positive focal lengths: both -800 and 800 are
    // written as 800, and the pinhole reader negates the value again for the model.
    document.addNode(focalLength, "X", realText(std::fabs(source.fx)));
    document.addNode(focalLength, "Y", realText(std::fabs(source.fy)));

    document.addNode(camera, "PrincipalPoint", "");
    const std::string principalPoint = camera + "/PrincipalPoint";
    document.addNode(principalPoint, "X", realText(source.cx));
    document.addNode(principalPoint, "Y", realText(source.cy));

    document.addNode(camera, "Distortion", "");
    const std::string distortion = camera + "/Distortion";
    // The order x, y, z, w stands for k1, k2, p1, p2, as in readPinholeCalibration.
    const Vector4d k = source.getDistortion();
    document.addNode(distortion, "K1", realText(k.x));
    document.addNode(distortion, "K2", realText(k.y));
    document.addNode(distortion, "P1", realText(k.z));
    document.addNode(distortion, "P2", realText(k.w));
    return true;
}

bool writeCameraCalibrationXML(const MobileCamera& source, const Path& path)
{
    std::unique_ptr<xml::IXml> document(xml::createXml(false));
    if (!document)
        return false;
    writeCameraCalibrationDocument(source, *document, "/");
    return document->saveToFile(path);
}

bool writeCameraCalibrationXMLString(const MobileCamera& source, std::string* out)
{
    if (!out)
        return false;
    std::unique_ptr<xml::IXml> document(xml::createXml(false));
    if (!document)
        return false;
    writeCameraCalibrationDocument(source, *document, "/");
    char* text = nullptr;
    int size = 0;
    document->saveToBuffer(&text, &size);
    // A null buffer gives an empty string, and a negative size is taken as 0 before it is cast to
    // an unsigned type.
    if (text)
        out->assign(text, static_cast<std::size_t>(size > 0 ? size : 0));
    else
        out->clear();
    // The buffer from saveToBuffer belongs to this function and is released after the copy; for
    // null this does nothing.
    delete[] text;
    return true;
}

}  // namespace trelvo
