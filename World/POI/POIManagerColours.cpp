// Thumbnail textures kept loaded, and the predominant colour class of a
// thumbnail.

#include "World/POI/TrelvoWorldPOIManager.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageGeometry.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"

#include <trelvo/ITrelvoSDK.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace trelvo {
namespace world {

namespace {

// Finds the dominant colour class of a thumbnail by shrinking the picture, converting its
// sufficiently opaque pixels to HSV and letting the classes vote. A request for an object looks
// first at the object's own field, then at the cache keyed by path, and loads the picture last.
// Separately, hidden geometries keep textures loaded by URL until unloadCachedTextures hands them
// to the unload queue, which processQueues empties during a frame.
const int kWorkingSize = 16;
const int kMinimumAlpha = 120;

// Half-open hue interval in degrees, so a hue of 26 is brown and not red. A from greater than to
// marks an interval that wraps.
struct HueRange {
    float from, to;
    EPOI_PREDOMINANT_COLOR light, dark;
};

// In the order they are tried; red wraps through 360/0.
const HueRange kRanges[] = {
    {317, 26, EPPC_RED, EPPC_RED_DARK},       {26, 40, EPPC_BROWN, EPPC_BROWN_DARK},
    {40, 73, EPPC_YELLOW, EPPC_YELLOW_DARK},  {73, 165, EPPC_GREEN, EPPC_GREEN_DARK},
    {165, 198, EPPC_CYAN, EPPC_CYAN_DARK},    {198, 268, EPPC_BLUE, EPPC_BLUE_DARK},
    {268, 317, EPPC_PURPLE, EPPC_PURPLE_DARK}};

bool inRange(const HueRange& r, float h)
{
    if (r.from <= r.to)
        return h >= r.from && h < r.to;
    // For red (317 to 26), a hue of 350 passes the first test and a hue of 10 the second.
    return h >= r.from || h < r.to;
}

}  // namespace

void TrelvoWorldPOIManager::cachePOITexture(const std::string& url)
{
    if (!m_sdk || m_textureCache.count(url))
        return;
    IGeometry* g = m_sdk->createGeometryFromImage(stlcompat::String(url), false, true);
    // A failed creation stores nothing, so a later call with the same URL tries again.
    if (!g)
        return;
    g->setVisible(false);
    g->setName("Dummy geometry");
    m_textureCache[url] = g;
}

void TrelvoWorldPOIManager::unloadCachedTextures()
{
    {
        // The queue is guarded by the mutex. The geometries stay loaded until processQueues takes
        // them out, so the cache must drop its pointers below.
        std::lock_guard<common::Mutex> lock(m_queueMutex);
        for (const auto& entry : m_textureCache)
            m_unloadQueue.push_back(entry.second);
    }
    m_textureCache.clear();
}

EPOI_PREDOMINANT_COLOR TrelvoWorldPOIManager::calcPredominantColorForThumbnailOrGetCached(IDORVObject* dorvObject)
{
    TrelvoWorldPOI* object = dynamic_cast<TrelvoWorldPOI*>(dorvObject);
    if (!object)
        return EPPC_UNKNOWN;
    if (object->predominantColor != EPPC_UNKNOWN)
        return object->predominantColor;
    Path path = object->getLocalFileForURL(object->getThumbnailURL());
    EPOI_PREDOMINANT_COLOR colour = EPPC_UNKNOWN;
    // A failure leaves EPPC_UNKNOWN on the object, so the next call tries the picture again.
    if (!path.empty() && computePredominantColor(path, &colour, &m_colourCache))
        object->predominantColor = colour;
    return object->predominantColor;
}

void TrelvoWorldPOIManager::rgbToHsv(unsigned char r8, unsigned char g8, unsigned char b8, float* hue,
                                     float* saturation, float* value)
{
    const float r = r8 / 255.0f, g = g8 / 255.0f, b = b8 / 255.0f;
    const float mx = std::max(r, std::max(g, b));
    const float mn = std::min(r, std::min(g, b));
    const float delta = mx - mn;
    *value = mx;
    // Greys have no hue, and returning here keeps the divisions below from meeting a zero delta.
    if (delta == 0) {
        *hue = 0;
        *saturation = 0;
        return;
    }
    *saturation = mx == 0 ? 0 : delta / mx;
    float h;
    // Adding 6 brings a negative quotient into range: (200, 40, 80) gives -0.25, then 5.75, and so
    // 345 degrees.
    if (mx == r)
        h = std::fmod((g - b) / delta + 6.0f, 6.0f);
    else if (mx == g)
        h = (b - r) / delta + 2.0f;
    else
        h = (r - g) / delta + 4.0f;
    h *= 60.0f;
    if (h < 0)
        h += 360.0f;
    *hue = h;
}

EPOI_PREDOMINANT_COLOR TrelvoWorldPOIManager::colorClassForHSV(float h, float s, float v)
{
    const bool dark = v < 0.5f;
    // Dim or weakly saturated pixels go to the default classes whatever their hue, still split
    // into light and dark at 0.5.
    if (v < 0.15f || s < 0.6f)
        return dark ? EPPC_DEFAULT_DARK : EPPC_DEFAULT;
    for (const HueRange& r : kRanges)
        if (inRange(r, h))
            return dark ? r.dark : r.light;
    return dark ? EPPC_DEFAULT_DARK : EPPC_DEFAULT;
}

EPOI_PREDOMINANT_COLOR TrelvoWorldPOIManager::classifyPixels(const unsigned char* rgba, int width, int height)
{
    int counters[17] = {0};
    for (int i = 0; i < width * height; ++i) {
        const unsigned char* p = rgba + 4 * i;
        if (p[3] < kMinimumAlpha)
            continue;
        float h, s, v;
        rgbToHsv(p[0], p[1], p[2], &h, &s, &v);
        const EPOI_PREDOMINANT_COLOR c = colorClassForHSV(h, s, v);
        // A coloured pixel counts double, so 51 red pixels (102) beat 100 default ones.
        counters[c] += (c == EPPC_DEFAULT || c == EPPC_DEFAULT_DARK) ? 1 : 2;
    }
    int best = EPPC_DEFAULT;
    // The comparison is strict, so a tie keeps the lower class, and a picture without opaque
    // pixels ends as EPPC_DEFAULT.
    for (int c = EPPC_DEFAULT + 1; c <= EPPC_PURPLE_DARK; ++c)
        if (counters[c] > counters[best])
            best = c;
    return static_cast<EPOI_PREDOMINANT_COLOR>(best);
}

Vector2di TrelvoWorldPOIManager::predominantColorWorkingSize(int width, int height)
{
    // Shrinks only when both sides exceed 16, keeping the proportions: 640x480 becomes 16x12,
    // while 640x16 stays as it is.
    if (width > kWorkingSize && height > kWorkingSize) {
        const int longer = std::max(width, height);
        return Vector2di(width * kWorkingSize / longer, height * kWorkingSize / longer);
    }
    return Vector2di(width, height);
}

bool TrelvoWorldPOIManager::computePredominantColor(const Path& thumbnail, EPOI_PREDOMINANT_COLOR* result,
                                                    std::map<std::string, EPOI_PREDOMINANT_COLOR>* cache)
{
    const std::string key = thumbnail.asStringForLogging();
    if (cache) {
        auto it = cache->find(key);
        if (it != cache->end()) {
            *result = it->second;
            return true;
        }
    }
    std::unique_ptr<graphics::Image> loaded(ImageIO::loadImage(thumbnail, common::ECF_RGBA8));
    if (!loaded || !loaded->getData()) {
        logError("Failed to load image %s", key.c_str());
        return false;
    }
    graphics::Image working;
    const int w = loaded->getWidth(), h = loaded->getHeight();
    const Vector2di size = predominantColorWorkingSize(w, h);
    if (size.x != w || size.y != h) {
        working = graphics::Image(size.x, size.y, common::ECF_RGBA8);
        graphics::scaleImage(*loaded, working, 2);
    } else {
        working = graphics::Image(w, h, common::ECF_RGBA8);
        loaded->copyTo(working);
    }
    // classifyPixels steps four bytes per pixel and knows no stride, so any row padding is dropped
    // here.
    std::vector<unsigned char> packed(static_cast<std::size_t>(working.getWidth()) * working.getHeight() * 4);
    for (int y = 0; y < working.getHeight(); ++y)
        std::copy(working.getData() + y * working.getStride(),
                  working.getData() + y * working.getStride() + working.getWidth() * 4,
                  packed.begin() + static_cast<std::ptrdiff_t>(y) * working.getWidth() * 4);
    *result = classifyPixels(packed.data(), working.getWidth(), working.getHeight());
    // Reached only after a successful load; failures are not remembered.
    if (cache)
        (*cache)[key] = *result;
    return true;
}

}  // namespace world
}  // namespace trelvo
