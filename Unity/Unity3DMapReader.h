#ifndef TRELVO_UNITY_UNITY3DMAPREADER_H
#define TRELVO_UNITY_UNITY3DMAPREADER_H

// The 3D points of a 3D-map archive (a ZIP holding one ".f3b" feature map or
// ".slam" map file) for the Unity side.

namespace trelvo {
namespace unity {

// Writes x, y, z of at most maxPoints points whose level is at most maxLevel;
// answers the number written (0 for a null array).
int read3DMapPoints(const char* path, float* points, unsigned int maxPoints, int maxLevel);

}  // namespace unity
}  // namespace trelvo

#endif
