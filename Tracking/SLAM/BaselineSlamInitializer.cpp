/*
 * Provides a baseline initializer that yields no map: setUpSensor and initialize report failure,
 * and buildOutputs changes nothing. The constructor still sets the default options and a
 * provisional pose with ones on its diagonal. Callers get false from each initialize call, with
 * both output vectors untouched.
 */
#include "Tracking/SLAM/BaselineSlamInitializer.h"

#include "Tracking/SLAM/SLAMInitializationSensor.h"

namespace trelvo {
namespace tracking {

BaselineSlamInitializer::BaselineSlamInitializer()
    : m_baselineAngleThreshold(6.0f), m_gravityAlignedFeatures(true), m_drawFeatures(false),
      m_returnPoseDuringInitialization(true), m_numberOfExtensibleFeatures(500), m_outputsBuilt(false),
      m_usable(true), m_provisionalPose(4, 4), m_dominantPlaneOrigin(true)
{
    m_provisionalPose.setDiagonal(1.f);
}

BaselineSlamInitializer::~BaselineSlamInitializer() = default;

std::unique_ptr<SLAMInitializationSensor> BaselineSlamInitializer::createSensor()
{
    return std::make_unique<SLAMInitializationSensor>();
}

std::string BaselineSlamInitializer::generateSensorConfiguration() const { return std::string(); }

bool BaselineSlamInitializer::setUpSensor(int32_t) { return false; }

void BaselineSlamInitializer::buildOutputs() {}

bool BaselineSlamInitializer::initialize(int32_t, Frame*, std::vector<InitialKeyframe>&, std::vector<InitialMapPoint>&)
{
    return false;
}

}  // namespace tracking
}  // namespace trelvo
