#ifndef TRELVO_GEOMETRYTYPES_H
#define TRELVO_GEOMETRYTYPES_H

// Values and small records of the geometry interface.

#include <trelvo/Config.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

namespace trelvo {

/// What a geometry draws.
enum EGEOMETRY_TYPE {
    EGEOMETRY_TYPE_3D = 0,
    EGEOMETRY_TYPE_IMAGE_BILLBOARD = 1,
    EGEOMETRY_TYPE_PLANE = 2,
    EGEOMETRY_TYPE_RADAR = 3,
    EGEOMETRY_TYPE_GEOMETRY = 4
};

/// Per-geometry drawing switches of setRenderOption.
enum ERENDER_OPTION {
    ERENDEROPTION_BACK_FACE_CULLING = 1,
    ERENDEROPTION_FRONT_FACE_CULLING = 2,
    ERENDEROPTION_ZWRITE = 3,
    ERENDEROPTION_ZTEST = 4,
    ERENDEROPTION_COLOR_MASK = 5,
    ERENDEROPTION_DEBUG_DATA = 6,
    ERENDEROPTION_TEXTURE_FILTERING = 7
};

/// Colour channels written, the value of ERENDEROPTION_COLOR_MASK.
enum ECOLOR_MASK {
    ECM_NONE = 0,
    ECM_ALPHA = 1,
    ECM_RED = 2,
    ECM_GREEN = 4,
    ECM_BLUE = 8,
    ECM_RGB = 14,
    ECM_ALL = 15
};

/// Debug drawings of a geometry's node (bits).
enum EDEBUG_VISIBILITY {
    EDV_OFF = 0,
    EDV_BBOX = 1,
    EDV_NORMALS = 2,
    EDV_MESH_WIRE_OVERLAY = 8,
    EDV_BBOX_BUFFERS = 32,
    EDV_BBOX_ALL = 33,
    EDV_FULL = 43
};

/// Which animations an animation operation addresses.
enum EANIMATION_TYPE {
    EAT_ALL = 0,
    EAT_MODEL_ONLY = 1,
    EAT_CUSTOM_ONLY = 2
};

/// Interpolation between the key frames of a custom animation.
enum EINTERPOLATION_TYPE {
    EIT_LINEAR = 0
};

/// A key-frame track of translation, rotation and scale.
struct CustomAnimation {
    int type = EIT_LINEAR;  ///< how to interpolate (EINTERPOLATION_TYPE)
    stlcompat::Vector<AnimationKeyFrame> keyframes;  ///< the key frames in order of their index
};

/// Playback states of a movie texture.
enum EPLAYBACK_STATUS {
    EPLAYBACK_STATUS_ERROR = 0,
    EPLAYBACK_STATUS_PLAYING = 1,
    EPLAYBACK_STATUS_PAUSED = 2,
    EPLAYBACK_STATUS_STOPPED = 3
};

/// State of a geometry's movie texture.
struct MovieTextureStatus {
    EPLAYBACK_STATUS playbackStatus = EPLAYBACK_STATUS_ERROR;  ///< playing, paused, stopped, or an error
    float currentPosition = 0.0f;  ///< seconds
    bool looping = false;  ///< whether the movie starts again at its end
};

}  // namespace trelvo

#endif
