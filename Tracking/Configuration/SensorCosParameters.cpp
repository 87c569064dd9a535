#include "Tracking/Configuration/SensorCosParameters.h"

#include "Tracking/Framework/Sensor.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"

namespace trelvo {
namespace tracking {

int SensorCosParameters::addCoordinateSystem(Sensor& sensor, xml::IXml& xml, const std::string& cosPath)
{
    const SensorCOSParameterParser parser(xml, cosPath);
    return sensor.addCoordinateSystem(parser.getSensorCosID());
}

}  // namespace tracking
}  // namespace trelvo
