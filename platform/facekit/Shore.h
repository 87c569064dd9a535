#ifndef TRELVO_PLATFORM_FACEKIT_SHORE_H
#define TRELVO_PLATFORM_FACEKIT_SHORE_H

// The face-detection kit: models registered by name, engines created from a
// set-up script and a set-up call, and per image a content of objects (faces)
// with a region, markers (named points), parts (named sub-regions) and text
// attributes. Coordinates are pixels of the processed image, y from its first
// row.
//
// Engines find faces through a face finder: by default OpenCV's cascade
// detector with the cascades of Debian's opencv-data package ("Face.Front":
// the frontal-face cascade, "Face.Profile": the profile cascade), looked up at
// run time. Without a cascade an engine finds nothing (one log line).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Shore {

class Region {
public:
    Region(float left, float top, float right, float bottom);
    float GetLeft() const { return left; }
    float GetTop() const { return top; }
    float GetRight() const { return right; }
    float GetBottom() const { return bottom; }

private:
    float left, top, right, bottom;
};

class Marker {
public:
    Marker(float x, float y) : x(x), y(y) {}
    float GetX() const { return x; }
    float GetY() const { return y; }

private:
    float x, y;
};

class Part {
public:
    Part(const std::string& key, const Region& region) : key(key), region(region) {}
    const char* GetKey() const { return key.c_str(); }
    const Region* GetRegion() const { return &region; }

private:
    std::string key;
    Region region;
};

// Markers and parts share their index: part i belongs to marker i (a slot may
// be empty: the accessor answers null).
class Object {
public:
    Object();

    const Region* GetRegion() const { return region.get(); }
    unsigned long GetMarkerCount() const { return static_cast<unsigned long>(markers.size()); }
    // Null for an index out of range.
    const char* GetMarkerKey(unsigned long index) const;
    const Marker* GetMarker(unsigned long index) const;
    const Part* GetPart(unsigned long index) const;
    // Null when the object has no such attribute.
    const char* GetAttributeOf(const char* key) const;

    // Building (face finders).
    void SetRegion(const Region& r);
    // marker null: a slot with a key and no marker. part may be null.
    void AddMarker(const std::string& key, const Marker* marker, const Part* part = nullptr);
    void SetAttribute(const std::string& key, const std::string& value);

private:
    struct Slot {
        std::string key;
        std::unique_ptr<Marker> marker;
        std::unique_ptr<Part> part;
    };
    std::unique_ptr<Region> region;
    std::vector<Slot> markers;
    std::map<std::string, std::string> attributes;
};

class Content {
public:
    unsigned long GetObjectCount() const { return static_cast<unsigned long>(objects.size()); }
    // Null for an empty slot or an index out of range.
    const Object* GetObject(unsigned long index) const;

    // Building (face finders): the content owns the object; null adds an empty slot.
    Object* AddObject(std::unique_ptr<Object> object);
    void Clear() { objects.clear(); }

private:
    std::vector<std::unique_ptr<Object>> objects;
};

// Finds the faces of one 8-bit grey image (rows of width bytes) into content.
class FaceFinder {
public:
    virtual ~FaceFinder() {}
    virtual void Find(const unsigned char* image, int width, int height, Content& content) = 0;
};

class Engine {
public:
    explicit Engine(std::unique_ptr<FaceFinder> finder);
    ~Engine();

    // The content of the image, owned by the engine and valid until the next
    // call; null for a layout the engine does not take (only one plane of
    // 8-bit "GRAYSCALE" with pixelFeed 1 and lineFeed >= width).
    const Content* Process(const unsigned char* image, unsigned long width, unsigned long height,
                           unsigned long planes, long pixelFeed, long lineFeed, long planeFeed,
                           const char* colorSpace);

private:
    std::unique_ptr<FaceFinder> finder;
    Content content;
    std::vector<unsigned char> packed;
};

// Makes model data available under a name; false for an empty name.
bool RegisterModel(const char* name, const char* data);
// Runs the call against the script: the script must define the called
// function, the call must be "CreateFaceEngine(...)" with 22 arguments whose
// fourth is the quoted model name of a face finder ("Face.Front" or
// "Face.Profile"). Null otherwise. The caller releases the engine with
// DeleteEngine.
Engine* CreateEngine(const std::string& setupScript, const std::string& setupCall);
void DeleteEngine(Engine* engine);

// Replaces the face finders that engines are created with (tests script the
// kit with it); an empty factory restores the cascade finders. The factory
// gets the model name and the whole set-up call; a null finder fails the
// creation.
typedef std::function<std::unique_ptr<FaceFinder>(const std::string& model, const std::string& setupCall)>
    FaceFinderFactory;
void SetFaceFinderFactory(FaceFinderFactory factory);

// The cascade finder of a model ("Face.Front", "Face.Profile"); it finds
// nothing when its cascade file is missing. Null for another model name.
std::unique_ptr<FaceFinder> CreateCascadeFaceFinder(const std::string& model);

}  // namespace Shore

#endif
