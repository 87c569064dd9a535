#ifndef TRELVO_UNITY_UNITYEXPORTS_H
#define TRELVO_UNITY_UNITYEXPORTS_H

// The plain C functions of the Unity native plug-in, bound by name from the
// Unity scripts. Texts are UTF-8; bool arguments arrive as integers.

#include <cstdint>

#define TRELVO_UNITY_EXPORT extern "C" __attribute__((visibility("default")))

// Instance life and common exports.
TRELVO_UNITY_EXPORT int createTrelvoSDKUnity();
TRELVO_UNITY_EXPORT void deleteTrelvoSDKUnity();
TRELVO_UNITY_EXPORT const char* getVersionNative();
TRELVO_UNITY_EXPORT void freeReturnedMemory(void* buffer);
TRELVO_UNITY_EXPORT void enableBackgroundProcessing();
TRELVO_UNITY_EXPORT void disableBackgroundProcessing();
TRELVO_UNITY_EXPORT void setScreenRotation(int rotation);
TRELVO_UNITY_EXPORT int getScreenRotation();
TRELVO_UNITY_EXPORT void resizeRenderer(int width, int height);
TRELVO_UNITY_EXPORT void pauseSensors();
TRELVO_UNITY_EXPORT void resumeSensors();
TRELVO_UNITY_EXPORT int getRunningSensors();
TRELVO_UNITY_EXPORT void stopCamera();
TRELVO_UNITY_EXPORT void onPauseApplication();
TRELVO_UNITY_EXPORT void onResumeApplication();
TRELVO_UNITY_EXPORT void pauseTracking(int keepValues);
TRELVO_UNITY_EXPORT void resumeTracking();
TRELVO_UNITY_EXPORT void setFreezeTrackingInternal(int freeze);
TRELVO_UNITY_EXPORT int setTrackingConfiguration(const char* configuration, int readFromFile);
TRELVO_UNITY_EXPORT int startInstantTrackingInternal(const char* type, const char* outputPath);
TRELVO_UNITY_EXPORT int setCameraParametersFromFileNative(const char* path);
TRELVO_UNITY_EXPORT const char* getCameraParametersNative();
TRELVO_UNITY_EXPORT void setHandEyeCalibrationNative(const float* values, int cameraType);
TRELVO_UNITY_EXPORT int setHandEyeCalibrationByDeviceNative();
TRELVO_UNITY_EXPORT int setHandEyeCalibrationFromFileNative(const char* path);
TRELVO_UNITY_EXPORT void getHandEyeCalibrationInternal(float* out, int cameraType);
TRELVO_UNITY_EXPORT void setRendererClippingPlaneLimitsNative(float nearLimit, float farLimit);
TRELVO_UNITY_EXPORT void setLLAObjectRenderingLimits(int nearLimit, int farLimit);
TRELVO_UNITY_EXPORT void getCameraImageCoordinatesFrom3DPositionNative(int cosID, const float* point, float* out);
TRELVO_UNITY_EXPORT int getTrackingValues(int cosID, float* out);
TRELVO_UNITY_EXPORT void setTrackingEventCallbackReceivesAllChanges(int receiveAll);
TRELVO_UNITY_EXPORT int getNumberOfValidCoordinateSystems();
TRELVO_UNITY_EXPORT int getNumberOfDefinedCoordinateSystems();
TRELVO_UNITY_EXPORT float getRenderingDuration();
TRELVO_UNITY_EXPORT float getTrackingDuration();
TRELVO_UNITY_EXPORT float getRenderingFrameRate();
TRELVO_UNITY_EXPORT float getTrackingFrameRate();
TRELVO_UNITY_EXPORT float getCameraFrameRate();
TRELVO_UNITY_EXPORT void setCosOffset(int cosID, const float* translation, const float* quaternion);
TRELVO_UNITY_EXPORT void requestCameraImage(const char* path, int width, int height);
TRELVO_UNITY_EXPORT void* createGeometryFromMovie(const char* path);
TRELVO_UNITY_EXPORT void deleteMovieGeometry(void* geometry);
TRELVO_UNITY_EXPORT void requestVisualSearch(const char* databaseID, int returnFullTrackingConfig, const char* options);
TRELVO_UNITY_EXPORT const char* sensorCommandNative(const char* command, const char* parameter);
TRELVO_UNITY_EXPORT const char* getCoordinateSystemNameNative(int cosID);
TRELVO_UNITY_EXPORT int getCoordinateSystemID(const char* name);
TRELVO_UNITY_EXPORT void setStereoRendering(int enable);
TRELVO_UNITY_EXPORT void setSeeThrough(int seeThrough);
TRELVO_UNITY_EXPORT void startCamera(int index);
TRELVO_UNITY_EXPORT int64_t startCameraInternal(const unsigned char* bytes, int length);
TRELVO_UNITY_EXPORT unsigned char* listCamerasInternal(int* length);
TRELVO_UNITY_EXPORT void setImageInternal(unsigned char* pixels, int width, int height, int colorFormat,
                                          int originIsUpperLeft, int stride);
TRELVO_UNITY_EXPORT void setImageInternalFromImage(const char* path, int* width, int* height);

// Event queue.
TRELVO_UNITY_EXPORT void registerCallback(void* callback);
TRELVO_UNITY_EXPORT int getUnityCallbackEventID();
TRELVO_UNITY_EXPORT unsigned char* getUnityCallbackEventValue(int* length);
TRELVO_UNITY_EXPORT void removeUnityCallbackEvent();

// Camera texture and Unity's native-plug-in entries.
TRELVO_UNITY_EXPORT void UnityRenderEvent(int eventID);
TRELVO_UNITY_EXPORT void UnitySetGraphicsDevice(void* device, int deviceType, int eventType);
TRELVO_UNITY_EXPORT int getRequiredTextureSize();
TRELVO_UNITY_EXPORT float getCameraPlaneScale();
TRELVO_UNITY_EXPORT void getProjectionMatrixInternal(float* out, int cameraType);

// 3D-map points.
TRELVO_UNITY_EXPORT int get3DPointsFrom3DmapInternal(const char* path, float* points, unsigned int maxPoints);

// Sensors component, location and movie textures.
TRELVO_UNITY_EXPORT void startSensors(int sensors);
TRELVO_UNITY_EXPORT void stopSensors(int sensors);
TRELVO_UNITY_EXPORT void getSensorGravity(float* out);
TRELVO_UNITY_EXPORT void getLocation(double* out);
TRELVO_UNITY_EXPORT void setManualLocation(float latitude, float longitude, float altitude);
TRELVO_UNITY_EXPORT void resetManualLocation();
TRELVO_UNITY_EXPORT void convertLLAToTranslation(double latitude, double longitude, int applyRenderingLimits,
                                                 float* out);
TRELVO_UNITY_EXPORT int getMovieTextureHeight(void* geometry);
TRELVO_UNITY_EXPORT int getMovieTextureWidth(void* geometry);
TRELVO_UNITY_EXPORT float getMovieTextureDisplayAspect(void* geometry);
TRELVO_UNITY_EXPORT void setMovieTextureTargetTextureID(void* geometry, int textureID);
TRELVO_UNITY_EXPORT void startMovieTexture(void* geometry, int loop);
TRELVO_UNITY_EXPORT void pauseMovieTexture(void* geometry);
TRELVO_UNITY_EXPORT void stopMovieTexture(void* geometry);

#endif
