#include "Tracking/Configuration/SensorCosParameters.h"

#include "Common/Xml/Xml.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"

namespace trelvo {
namespace tracking {

int SensorCosParameters::addCoordinateSystem(Sensor& sensor, xml::IXml& xml, const std::string& cosPath)
{
    const SensorCOSParameterParser parser(xml, cosPath);
    return sensor.addCoordinateSystem(parser.getSensorCosID());
}

void SensorCosParameters::addCoordinateSystems(Sensor& sensor, xml::IXml& xml, const std::string& sensorPath,
                                               std::map<int, std::string>& names)
{
    names.clear();
    const int count = xml.getNodeCount(sensorPath + "/SensorCOS");
    for (int i = 1; i <= count; ++i) {
        const int id = addCoordinateSystem(sensor, xml, sensorPath + "/SensorCOS[" + std::to_string(i) + "]");
        names[id] = sensor.getCoordinateSystemName(id);
    }
}

}  // namespace tracking
}  // namespace trelvo
