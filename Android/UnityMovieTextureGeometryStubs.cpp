// The operations of the Unity movie geometry that would need a scene node:
// each logs that it is not implemented and answers a fixed value.

#include "Android/UnityMovieTextureGeometry.h"

#include "Common/System/Logging.h"

namespace trelvo {

namespace {

// Shared by the member functions below, so one format covers all their log lines. The declaration
// is passed as the argument of %s and not as the format itself, so the quotes, ampersands and
// brackets in it print as they stand.
void notImplemented(const char* declaration)
{
    logError("Not implemented in Unity movie texture geometry: %s", declaration);
}

// Sets both corners by hand, so the answer does not depend on what a default-constructed
// BoundingBox holds. The box sits at the origin without extent, and a caller cannot tell it from a
// real box of one point there.
BoundingBox zeroBox()
{
    BoundingBox box;
    box.min = Vector3d(0.0f, 0.0f, 0.0f);
    box.max = Vector3d(0.0f, 0.0f, 0.0f);
    return box;
}

}  // namespace

// Answers false even right after setBillboardModeEnabled(true), because that setter leaves its
// parameter unnamed and stores nothing.
bool UnityMovieTextureGeometry::isBillboardModeEnabled() const
{
    notImplemented("bool isBillboardModeEnabled() const");
    return false;
}

void UnityMovieTextureGeometry::setBillboardModeEnabled(bool)
{
    notImplemented("void setBillboardModeEnabled(bool enable)");
}

bool UnityMovieTextureGeometry::isDynamicLightingEnabled() const
{
    notImplemented("bool isDynamicLightingEnabled() const");
    // The one bool answer in this group that is true. It stays true after
    // setDynamicLightingEnabled(false).
    return true;
}

void UnityMovieTextureGeometry::setDynamicLightingEnabled(bool)
{
    notImplemented("void setDynamicLightingEnabled(bool enable)");
}

// Both numbers are dropped, so afterwards isRelativeToScreen still answers false and
// getRelativeToScreen still answers 0.
void UnityMovieTextureGeometry::setRelativeToScreen(int, int)
{
    notImplemented("void setRelativeToScreen(int anchor, int flags)");
}

int UnityMovieTextureGeometry::getRelativeToScreen() const
{
    notImplemented("int getRelativeToScreen() const");
    return 0;
}

bool UnityMovieTextureGeometry::isRelativeToScreen() const
{
    notImplemented("bool isRelativeToScreen() const");
    return false;
}

// Nothing is kept, whichever way the concat flag is set: after a call with (1, 2, 3)
// getTranslation still answers the origin.
void UnityMovieTextureGeometry::setTranslation(const Vector3d&, bool)
{
    notImplemented("void setTranslation(const Vector3d& translation, bool concat)");
}

Vector3d UnityMovieTextureGeometry::getTranslation() const
{
    notImplemented("Vector3d getTranslation() const");
    return Vector3d(0.0f, 0.0f, 0.0f);
}

void UnityMovieTextureGeometry::setTranslationLLA(LLACoordinate)
{
    notImplemented("void setTranslationLLA(LLACoordinate llaCoorindate)");
}

LLACoordinate UnityMovieTextureGeometry::getTranslationLLA() const
{
    notImplemented("LLACoordinate getTranslationLLA() const");
    // The content is whatever the default constructor of LLACoordinate sets; no value is chosen
    // here.
    return LLACoordinate();
}

// The zero vector is a fixed answer and not the Cartesian form of what getTranslationLLA returns;
// no conversion takes place.
Vector3d UnityMovieTextureGeometry::getTranslationLLACartesian() const
{
    notImplemented("Vector3d getTranslationLLACartesian() const");
    return Vector3d(0.0f, 0.0f, 0.0f);
}

void UnityMovieTextureGeometry::setScale(const Vector3d&, bool)
{
    notImplemented("void setScale(const Vector3d& scale, bool concat)");
}

// The logged declaration names the float parameter, so the log shows which of the two setScale
// overloads was called.
void UnityMovieTextureGeometry::setScale(const float, bool)
{
    notImplemented("void setScale(const float scale, bool concat)");
}

Vector3d UnityMovieTextureGeometry::getScale() const
{
    notImplemented("Vector3d getScale() const");
    // Zero on each axis, not the neutral 1: a caller that reads the scale and doubles it still has
    // zero.
    return Vector3d(0.0f, 0.0f, 0.0f);
}

void UnityMovieTextureGeometry::setRotation(const Rotation&, bool)
{
    notImplemented("void setRotation(const trelvo::Rotation& rotation, bool concat)");
}

Rotation UnityMovieTextureGeometry::getRotation() const
{
    notImplemented("trelvo::Rotation getRotation() const");
    return Rotation();
}

// The pointer is neither stored nor followed, so null is accepted and the parent may be destroyed
// at any time as far as this call is concerned.
void UnityMovieTextureGeometry::setParentGeometry(IGeometry*)
{
    notImplemented("void setParentGeometry(trelvo::IGeometry* parent)");
}

IGeometry* UnityMovieTextureGeometry::getParentGeometry() const
{
    notImplemented("trelvo::IGeometry* getParentGeometry() const");
    // Null whatever setParentGeometry was given, so callers must test the result before following
    // it.
    return nullptr;
}

stlcompat::String UnityMovieTextureGeometry::getShaderMaterial() const
{
    notImplemented("stlcompat::String getShaderMaterial() const");
    return stlcompat::String();
}

bool UnityMovieTextureGeometry::setShaderMaterial(const stlcompat::String&)
{
    notImplemented("bool setShaderMaterial(const stlcompat::String& shaderMaterialName)");
    // False tells the caller that the material was not applied. The setters that return void give
    // no such sign besides the log line.
    return false;
}

// The callback is not kept, so ownership stays with the caller and this call leads to no later
// callback.
void UnityMovieTextureGeometry::setShaderMaterialOnSetConstantsCallback(IShaderMaterialOnSetConstantsCallback*)
{
    notImplemented("void setShaderMaterialOnSetConstantsCallback(IShaderMaterialOnSetConstantsCallback* callback)");
}

void UnityMovieTextureGeometry::unsetShaderMaterial()
{
    notImplemented("void unsetShaderMaterial()");
}

void UnityMovieTextureGeometry::setVisible(bool)
{
    notImplemented("void setVisible(bool visible)");
}

void UnityMovieTextureGeometry::setRenderOption(ERENDER_OPTION, int)
{
    notImplemented("void setRenderOption(ERENDER_OPTION option, int value)");
}

// Gives 0 for each option, also for one that was just passed to setRenderOption with another
// value.
int UnityMovieTextureGeometry::getRenderOption(ERENDER_OPTION) const
{
    notImplemented("int getRenderOption(ERENDER_OPTION option) const");
    return 0;
}

unsigned int UnityMovieTextureGeometry::getTriangleCount() const
{
    notImplemented("unsigned int getTriangleCount() const");
    // A constant and not a count over a mesh: a caller that sums this over three such geometries
    // gets 6, whatever they draw.
    return 2;
}

void UnityMovieTextureGeometry::setRenderOrder(int, bool, bool)
{
    notImplemented("void setRenderOrder(int level, bool disableDepth, bool clearDepth)");
}

// Since 0 is also a level a caller may ask for, the answer does not show whether setRenderOrder
// was called before.
int UnityMovieTextureGeometry::getRenderOrder() const
{
    notImplemented("int getRenderOrder() const");
    return 0;
}

void UnityMovieTextureGeometry::setOcclusionMode(bool)
{
    notImplemented("void setOcclusionMode(bool occlude)");
}

bool UnityMovieTextureGeometry::isOccluded() const
{
    notImplemented("bool isOccluded() const");
    return false;
}

void UnityMovieTextureGeometry::setTransparency(float)
{
    notImplemented("void setTransparency(float transparency)");
}

// The answer is 0.0 after setTransparency(0.5f) just as before it, so the value cannot be used to
// read a setting back.
float UnityMovieTextureGeometry::getTransparency() const
{
    notImplemented("float getTransparency() const");
    return 0.0f;
}

void UnityMovieTextureGeometry::setFadeInTime(float)
{
    notImplemented("void setFadeInTime(float duration)");
}

float UnityMovieTextureGeometry::getFadeInTime() const
{
    notImplemented("float getFadeInTime() const");
    return 0.0f;
}

void UnityMovieTextureGeometry::startAnimation(const stlcompat::String&, bool)
{
    notImplemented("void startAnimation(const stlcompat::String& animationName=\"\", bool loop=false)");
}

// The frame numbers are not compared or checked against a length, so a range from 20 to 10 is
// taken like any other.
void UnityMovieTextureGeometry::startAnimationRange(unsigned int, unsigned int, bool)
{
    notImplemented("void startAnimationRange(unsigned int startFrame, unsigned int stopFrame, bool loop=false)");
}

void UnityMovieTextureGeometry::stopAnimation()
{
    notImplemented("void stopAnimation()");
}

void UnityMovieTextureGeometry::setAnimationSpeed(float)
{
    notImplemented("void setAnimationSpeed(float fps)");
}

void UnityMovieTextureGeometry::pauseAnimation()
{
    notImplemented("void pauseAnimation()");
}

stlcompat::Vector<stlcompat::String> UnityMovieTextureGeometry::getAnimationNames(EANIMATION_TYPE) const
{
    notImplemented("stlcompat::Vector<stlcompat::String> getAnimationNames(EANIMATION_TYPE animType) const");
    // An empty list for each animation type, so a loop over the names runs zero times and needs no
    // special case.
    return stlcompat::Vector<stlcompat::String>();
}

// Nothing is registered under the name, so a later getCustomAnimation still answers a
// default-constructed animation and removeCustomAnimation still answers false.
bool UnityMovieTextureGeometry::setCustomAnimation(const stlcompat::String&, const CustomAnimation&)
{
    notImplemented("bool setCustomAnimation(const stlcompat::String& name, const CustomAnimation& animation)");
    return false;
}

CustomAnimation UnityMovieTextureGeometry::getCustomAnimation(const stlcompat::String&) const
{
    notImplemented("CustomAnimation getCustomAnimation(const stlcompat::String& name) const");
    return CustomAnimation();
}

bool UnityMovieTextureGeometry::removeCustomAnimation(const stlcompat::String&)
{
    notImplemented("bool removeCustomAnimation(const stlcompat::String& name)");
    return false;
}

void UnityMovieTextureGeometry::setCurrentFrame(float, EANIMATION_TYPE)
{
    notImplemented("void setCurrentFrame(float frameNr, EANIMATION_TYPE animType)");
}

float UnityMovieTextureGeometry::getCurrentFrame(EANIMATION_TYPE) const
{
    notImplemented("float getCurrentFrame(EANIMATION_TYPE animType) const");
    // Negative, so it differs from a real frame 0; setCurrentFrame does not change it.
    return -1.0f;
}

// The coordinate flag makes no difference, as the same zero box is returned for either value.
BoundingBox UnityMovieTextureGeometry::getBoundingBox(bool) const
{
    notImplemented("BoundingBox getBoundingBox(bool inObjectCoordinates) const");
    return zeroBox();
}

// Not const, unlike getBoundingBox, although nothing in the object changes here.
BoundingBox UnityMovieTextureGeometry::getBoundingBox2D()
{
    notImplemented("trelvo::BoundingBox getBoundingBox2D()");
    return zeroBox();
}

void UnityMovieTextureGeometry::setCoordinateSystemID(int)
{
    notImplemented("void setCoordinateSystemID(int coordinateSystemID)");
}

int UnityMovieTextureGeometry::getCoordinateSystemID() const
{
    notImplemented("int getCoordinateSystemID() const");
    // Stays -1000 after setCoordinateSystemID(1) too. Code that uses the ID as an index has to
    // test for a negative value first.
    return -1000;
}

void UnityMovieTextureGeometry::setName(const stlcompat::String&)
{
    notImplemented("void setName(const stlcompat::String& name)");
}

stlcompat::String UnityMovieTextureGeometry::getName() const
{
    notImplemented("stlcompat::String getName() const");
    // The same text for each instance, so names cannot tell two of these geometries apart, and
    // setName does not alter it.
    return stlcompat::String("Unity movie texture");
}

EGEOMETRY_TYPE UnityMovieTextureGeometry::getType() const
{
    notImplemented("EGEOMETRY_TYPE getType() const");
    // The call is logged even though the type is a definite one, so code that asks for the type in
    // each frame adds a log line per frame.
    return EGEOMETRY_TYPE_GEOMETRY;
}

void UnityMovieTextureGeometry::setLLALimitsEnabled(bool)
{
    notImplemented("void setLLALimitsEnabled(bool enabled)");
}

void UnityMovieTextureGeometry::setPickingEnabled(bool)
{
    notImplemented("void setPickingEnabled(bool enabled)");
}

bool UnityMovieTextureGeometry::isPickingEnabled() const
{
    notImplemented("bool isPickingEnabled() const");
    return false;
}

bool UnityMovieTextureGeometry::setTexture(const stlcompat::String&)
{
    notImplemented("bool setTexture(const stlcompat::String& texturePath)");
    return false;
}

// The path is not opened or tested, so false comes back for an existing picture as well as for a
// missing one.
bool UnityMovieTextureGeometry::setTexture(const Path&)
{
    notImplemented("bool setTexture(const trelvo::Path& texturePath)");
    return false;
}

// Nothing is released here; a movie texture that the object holds stays as it was.
void UnityMovieTextureGeometry::removeMovieTexture()
{
    notImplemented("void removeMovieTexture()");
}

bool UnityMovieTextureGeometry::getRadarVisibility() const
{
    notImplemented("bool getRadarVisibility() const");
    return false;
}

void UnityMovieTextureGeometry::setRadarVisibility(bool)
{
    notImplemented("void setRadarVisibility(bool visible)");
}

EDEBUG_VISIBILITY UnityMovieTextureGeometry::getDebugDataVisibility() const
{
    notImplemented("trelvo::EDEBUG_VISIBILITY getDebugDataVisibility() const");
    return EDV_OFF;
}

void UnityMovieTextureGeometry::setDebugDataVisibility(EDEBUG_VISIBILITY)
{
    notImplemented("void setDebugDataVisibility(trelvo::EDEBUG_VISIBILITY debugVisibilityFlags )");
}

bool UnityMovieTextureGeometry::getSelectionBoxVisibility() const
{
    notImplemented("bool getSelectionBoxVisibility() const");
    return false;
}

void UnityMovieTextureGeometry::setSelectionBoxVisibility(bool)
{
    notImplemented("void setSelectionBoxVisibility(bool visible)");
}

bool UnityMovieTextureGeometry::isHardwareSkinning() const
{
    notImplemented("bool isHardwareSkinning() const");
    return false;
}

// False also answers a request to switch skinning off, so the result must not be read as the mode
// now in force.
bool UnityMovieTextureGeometry::setHardwareSkinning(bool)
{
    notImplemented("bool setHardwareSkinning(bool hardwareSkinning)");
    return false;
}

}  // namespace trelvo
