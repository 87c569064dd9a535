/*
 * Reads camera calibrations from XML into a MobileCamera and writes them back out. Both readers,
 * from a file and from a string, load a document and pass it to readCameraCalibrationDocument,
 * which picks the pinhole or the Scaramuzza reader by the Type attribute. Each of these fills in
 * the image size and intrinsics first and attaches a camera model last, so a false result can
 * leave the target partly filled. Writing goes through one document builder, which stores
 * resolution, intrinsics and distortion but no Type attribute.
 */
#include "Common/CameraCalibration.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "Common/CameraModel.h"
#include "Common/Logging.h"
#include "Common/StringUtils.h"

namespace trelvo {

namespace {

// Reals are written with 20 significant digits so that they read back exactly.
const int kRealPrecision = 20;

// Leading white space is skipped and text after the number is ignored. A number too large for a
// float also sets the fail bit, so "1e50" gives 0 and not the largest float.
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

// Opens the file and closes it again just to learn whether it can be read, before an XML document
// is created for it.
bool canOpenForReading(const Path& path)
{
    const char* name = path.asUTF8();
    if (!name || !*name)
        return false;
    std::FILE* file = std::fopen(name, "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// The size is stored in the camera and also handed back, because the caller has to give the same
// size to the camera model.
void readCalibrationResolution(xml::IXml& document, MobileCamera* target, int& width, int& height)
{
    width = document.getInt("/Camera/CalibrationResolution/X/text()");
    height = document.getInt("/Camera/CalibrationResolution/Y/text()");
    target->setImageSize(width, height);
}

}  // namespace

// A piece that is no number becomes 0 instead of being dropped, so the coefficients after it keep
// their index. Earlier contents of out are discarded.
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
    // The loader takes its length as an int; the limit keeps the cast below from changing the
    // value.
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
    if (document.getInt("count(/Camera)") <= 0)
        return false;
    // The checks above leave target as it was. From here on it is reset to a default camera, so
    // values of an earlier calibration cannot mix with the new ones, even when reading fails
    // later.
    const int typeCount = document.getInt("count(/Camera/@Type)");
    *target = MobileCamera();
    if (typeCount == 0)
        return readPinholeCalibration(document, target);
    // Lower case makes the comparison ignore case, so "Pinhole" and "pinhole" select the same
    // reader. An empty attribute counts as pinhole, just like a missing one.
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
    int width = 0;
    int height = 0;
    readCalibrationResolution(document, target, width, height);

    const float fx = document.getFloat("/Camera/FocalLength/X/text()");
    const float fy = document.getFloat("/Camera/FocalLength/Y/text()");
    const float cx = document.getFloat("/Camera/PrincipalPoint/X/text()");
    const float cy = document.getFloat("/Camera/PrincipalPoint/Y/text()");
    // The camera keeps the signs of the file while the model below gets them reversed: a focal
    // length of 500 is 500 here and -500 in the model.
    target->setIntrinsics(fx, fy, cx, cy);

    const float k1 = document.getFloat("/Camera/Distortion/k1/text()");
    const float k2 = document.getFloat("/Camera/Distortion/k2/text()");
    const float p1 = document.getFloat("/Camera/Distortion/p1/text()");
    const float p2 = document.getFloat("/Camera/Distortion/p2/text()");
    // The order inside the vector is fixed: radial k1, k2 in x, y and tangential p1, p2 in z, w.
    // The distortion goes to the camera only; the model is not given it.
    target->setDistortion(Vector4d(k1, k2, p1, p2));

    // The model looks along -z: it always gets the file's focal lengths negated.
    PinholeCameraModel model;
    model.setImageSize(width, height);
    if (!model.init(-fx, -fy, cx, cy))
        return false;
    target->setCameraModel(model);
    return true;
}

bool readScaramuzzaCalibration(xml::IXml& document, MobileCamera* target)
{
    if (!target)
        return false;
    int width = 0;
    int height = 0;
    readCalibrationResolution(document, target, width, height);
    // Placeholder pinhole-style intrinsics; the model does the projection.
    target->setIntrinsics(1.0f, 1.0f, 0.0f, 0.0f);

    // The principal point goes to the model alone; the camera itself holds (0, 0).
    const float cx = document.getFloat("/Camera/PrincipalPoint/X/text()");
    const float cy = document.getFloat("/Camera/PrincipalPoint/Y/text()");

    std::unique_ptr<ScaramuzzaCameraModel> model(new ScaramuzzaCameraModel());
    model->setImageSize(width, height);

    const float C = document.getFloat("/Camera/ScaramuzzaParameters/C/text()");
    const float D = document.getFloat("/Camera/ScaramuzzaParameters/D/text()");
    const float E = document.getFloat("/Camera/ScaramuzzaParameters/E/text()");

    std::vector<float> world2cam;
    std::vector<float> cam2world;
    parseFloatList(document.getString("/Camera/ScaramuzzaParameters/World2cam/text()"), world2cam);
    parseFloatList(document.getString("/Camera/ScaramuzzaParameters/Cam2world/text()"), cam2world);

    float maxDistance = document.getFloat("/Camera/ScaramuzzaParameters/MaxToleratedDistanceFromCenter/text()");
    // A distance of 0 stands for no limit in practice and is replaced by a very large one.
    if (maxDistance == 0.0f)
        maxDistance = 1e10f;

    // cam2world comes before world2cam here, the reverse of the order in which they were parsed.
    // Both are float vectors, so swapping them would still compile.
    if (!model->setParameters(C, D, E, cx, cy, cam2world, world2cam, maxDistance))
        return false;
    target->setCameraModel(*model);
    return true;
}

// Each group node is added before its children because they name it as their parent by path. With
// "/" as parentXPath the camera path becomes "//Camera", which XPath matches at any depth; in a
// new document that is the one Camera added here.
bool writeCameraCalibrationDocument(const MobileCamera& source, xml::IXml& document, const std::string& parentXPath)
{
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
    // The file holds focal lengths without sign, so -500 is written as 500; the pinhole reader
    // applies the model's sign itself.
    document.addNode(focalLength, "X", realText(std::fabs(source.fx)));
    document.addNode(focalLength, "Y", realText(std::fabs(source.fy)));

    document.addNode(camera, "PrincipalPoint", "");
    const std::string principalPoint = camera + "/PrincipalPoint";
    document.addNode(principalPoint, "X", realText(source.cx));
    document.addNode(principalPoint, "Y", realText(source.cy));

    document.addNode(camera, "Distortion", "");
    const std::string distortion = camera + "/Distortion";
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
    // The buffer comes back as an array this function must free with delete[], so the text is
    // copied into out first. No buffer gives an empty string and still counts as success.
    document->saveToBuffer(&text, &size);
    if (text)
        out->assign(text, static_cast<std::size_t>(size > 0 ? size : 0));
    else
        out->clear();
    delete[] text;
    return true;
}

}  // namespace trelvo
