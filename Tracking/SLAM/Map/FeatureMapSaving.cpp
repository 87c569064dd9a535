/*
 * Writes 3D feature maps and an XML tracking configuration that refers to them by file name. The
 * single-map and multi-map savers both take the folder from the command text and the file names
 * from map indices. They write the configuration first, and the maps follow only if that succeeded
 * or the parameter switched it off. The configuration is assembled as plain text, with later maps
 * spliced into the text of the first, and is parsed as XML just before it is saved. The coordinate
 * export at the end is independent of this and remembers earlier exports only through the caller's
 * set.
 */
#include "Tracking/SLAM/Map/FeatureMapSaving.h"

#include <memory>
#include <sstream>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/MapConfigurationWriters.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/Framework/TrackingConstants.h"

namespace trelvo {
namespace tracking {

const char* const kSavedMapConfigurationName = "TrackingData_ML3D.xml";
const char* const kDoNotSaveXmlParameter = "DoNotSaveXML";

namespace {

const int kGravityOrientation = 2;

// An empty folder yields the bare name, so the file resolves against the working directory instead
// of a joined path with an empty first part.
Path inFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return Path::fromUTF8(name.c_str());
    return Path::fromUTF8(folder.c_str()).joinUTF8(name.c_str());
}

std::string cosNameFor(size_t index) { return index == 0 ? std::string() : "Map3D_" + std::to_string(index); }

// The text between the first "<tag" and its "</tag>", both included.
std::string elementText(const std::string& text, const std::string& tag)
{
    // The opening tag must carry no attributes, since the closing bracket is part of the search.
    // The leading bracket also keeps a search for "COS" from hitting "<SensorCOS>".
    const size_t start = text.find("<" + tag + ">");
    const size_t end = text.find("</" + tag + ">", start == std::string::npos ? 0 : start);
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    // The 3 covers "</" and ">". In "a<COS>x</COS>" start is 1 and end is 7, so the length is 7 +
    // 3 + 3 - 1 = 12, which is exactly "<COS>x</COS>".
    return text.substr(start, end + tag.size() + 3 - start);
}

bool saveConfiguration(const std::string& text, const std::string& folder)
{
    std::unique_ptr<xml::IXml> document(xml::createXml(false));
    const Path path = inFolder(folder, kSavedMapConfigurationName);
    // Parsing comes before saving, so text that does not load as XML is reported as a failure and
    // saveToFile is not reached.
    if (!document || !document->loadFromMemory(text.c_str(), static_cast<int>(text.size()), false) ||
        !document->saveToFile(path)) {
        logError("The tracking configuration '%s' could not be saved", path.asStringForLogging());
        return false;
    }
    return true;
}

}  // namespace

std::string savedMapFileName(int index) { return "map" + std::to_string(index) + ".f3b"; }

std::string saveMapFolder(const std::string& command)
{
    const size_t prefix = SAVE_MAP_COMMAND_PREFIX.size();
    // Only the length is checked, not the prefix itself, so the caller must already have
    // recognised the command. A command no longer than the prefix gives an empty folder.
    return command.size() > prefix ? command.substr(prefix) : std::string();
}

bool saveFeatureMapFile(const Path& path, const UniqueFeatureContainer<Feature3D>& map)
{
    RefCountedPtr<IFileWriter> writer = createSimpleFileWriter(path);
    if (!writer || !writer->isOpen() || !saveFeatureMap3D(map, writer)) {
        logError("The feature map '%s' could not be saved", path.asStringForLogging());
        return false;
    }
    return true;
}

std::string savedMapsConfiguration(const std::vector<std::string>& mapFileNames, int orientationMode,
                                   const Vector3d& gravity)
{
    std::string merged;
    for (size_t i = 0; i < mapFileNames.size(); ++i) {
        std::string text;
        writeMapTrackingConfiguration(Path::fromUTF8(mapFileNames[i].c_str()), text,
                                      orientationMode == kGravityOrientation, 0, 6.0f, gravity, 6, cosNameFor(i));
        // The first map's text is the base that the others extend. An empty list therefore returns
        // an empty string.
        if (i == 0) {
            merged = text;
            continue;
        }
        // Further maps join the first configuration as coordinate systems.
        const std::string cos = elementText(text, "SensorCOS");
        const std::string connection = elementText(text, "COS");
        // Searched afresh for each map because merged grows. Inserting before the last closing tag
        // keeps the coordinate systems in map order.
        const size_t sensorEnd = merged.rfind("</Sensor>");
        // Skipping here happens before any insert, so a map whose elements are not found leaves
        // the merged text as it was.
        if (cos.empty() || connection.empty() || sensorEnd == std::string::npos)
            continue;
        merged.insert(sensorEnd, cos);
        // This offset has to be looked up after the sensor insert, which shifts the text behind
        // it.
        const size_t connectionsEnd = merged.rfind("</Connections>");
        if (connectionsEnd != std::string::npos)
            merged.insert(connectionsEnd, connection);
    }
    return merged;
}

bool writeMapWithConfiguration(const std::string& /*command*/, const std::string& parameter,
                               const UniqueFeatureContainer<Feature3D>& map, int orientationMode, const Path& folder,
                               const Path& fileName, const Vector3d& gravity)
{
    if (fileName.empty())
        return false;
    const std::string folderText = folder.empty() ? std::string() : folder.asUTF8();
    const std::string name = fileName.asUTF8();
    // The text comparison is exact. When it matches, the configuration is neither built nor saved.
    // Otherwise a failed configuration stops the map from being written.
    if (parameter != kDoNotSaveXmlParameter &&
        !saveConfiguration(savedMapsConfiguration({name}, orientationMode, gravity), folderText))
        return false;
    return saveFeatureMapFile(inFolder(folderText, name), map);
}

void saveFeatureMapWithConfiguration(const std::string& command, const std::string& parameter,
                                     const UniqueFeatureContainer<Feature3D>& map, int orientationMode, int index,
                                     const Vector3d& gravity)
{
    const std::string folder = saveMapFolder(command);
    // The result is dropped because this entry point returns nothing; failures in saving the
    // configuration or the map show up only in the log.
    writeMapWithConfiguration(command, parameter, map, orientationMode,
                              folder.empty() ? Path() : Path::fromUTF8(folder.c_str()),
                              Path::fromUTF8(savedMapFileName(index).c_str()), gravity);
}

void saveFeatureMapsWithConfiguration(const std::string& command, const std::string& parameter,
                                      const std::vector<const UniqueFeatureContainer<Feature3D>*>& maps,
                                      int orientationMode, const Vector3d& gravity)
{
    if (maps.empty())
        return;
    const std::string folder = saveMapFolder(command);
    std::vector<std::string> names;
    // A map's position in the vector is its index, so names[i] belongs to maps[i] in the
    // configuration as well as on disk.
    for (size_t i = 0; i < maps.size(); ++i)
        names.push_back(savedMapFileName(static_cast<int>(i)));
    if (parameter != kDoNotSaveXmlParameter &&
        !saveConfiguration(savedMapsConfiguration(names, orientationMode, gravity), folder))
        return;
    // One map that fails to save does not stop the rest. The pointers are dereferenced unchecked,
    // so none may be null.
    for (size_t i = 0; i < maps.size(); ++i)
        saveFeatureMapFile(inFolder(folder, names[i]), *maps[i]);
}

std::string exportNewMapFeatures(std::set<UniqueFeatureContainer<Feature3D>::Key>& exported,
                                 const UniqueFeatureContainer<Feature3D>& map)
{
    std::ostringstream out;
    bool any = false;
    for (const auto& entry : map) {
        // The insert both tests and records the key: second is false for a key that is already in
        // the set, so a feature is output once for as long as the caller keeps the same set.
        if (!exported.insert(entry.first).second)
            continue;
        out << entry.second.x << ' ' << entry.second.y << ' ' << entry.second.z << ' ';
        any = true;
    }
    return any ? out.str() : std::string(" ");
}

}  // namespace tracking
}  // namespace trelvo
