/*
 * Creates face engines from a textual set-up call and runs them on grey images. CreateEngine
 * parses the call, takes the model name from it and asks the registered factory, or else the
 * cascade finders, for a finder that the engine then owns. Process checks the image layout, packs
 * the rows if needed and lets the finder fill the engine's content, which is reused from call to
 * call. The factory and the models sit in one registry shared by the process.
 */
#include "platform/facekit/Shore.h"

#include <cstring>
#include <mutex>

namespace Shore {

namespace {

// The mutex guards both the models and the factory; code that touches either holds it.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::string> models;
    FaceFinderFactory factory;
};

Registry& registry()
{
    // Built on first use, so registering from another file's static initialiser works whatever the
    // initialisation order.
    static Registry instance;
    return instance;
}

const char FUNCTION_NAME[] = "CreateFaceEngine";
const size_t ARGUMENT_COUNT = 22;

// The arguments of "CreateFaceEngine(a,b,...)", split at commas outside
// quotes; false when the text is not such a call.
bool splitCall(const std::string& call, std::vector<std::string>& arguments)
{
    const std::string head = std::string(FUNCTION_NAME) + "(";
    // The size test leaves room for the closing bracket, so the body length below cannot wrap
    // under zero.
    if (call.compare(0, head.size(), head) != 0 || call.size() < head.size() + 1 || call.back() != ')')
        return false;
    const std::string body = call.substr(head.size(), call.size() - head.size() - 1);
    std::string current;
    bool quoted = false;
    for (char c : body) {
        // Quotes stay in the argument, so the caller can tell quoted text: 'a,b',c splits into
        // 'a,b' and c.
        if (c == '\'') {
            quoted = !quoted;
            current += c;
        } else if (c == ',' && !quoted) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted)
        return false;
    // No comma follows the last argument, so it is added here; an empty body therefore counts as
    // one empty argument.
    arguments.push_back(current);
    return true;
}

}  // namespace

Region::Region(float left, float top, float right, float bottom) : left(left), top(top), right(right), bottom(bottom)
{
}

Object::Object() {}

const char* Object::GetMarkerKey(unsigned long index) const
{
    return index < markers.size() ? markers[index].key.c_str() : nullptr;
}

const Marker* Object::GetMarker(unsigned long index) const
{
    return index < markers.size() ? markers[index].marker.get() : nullptr;
}

const Part* Object::GetPart(unsigned long index) const
{
    return index < markers.size() ? markers[index].part.get() : nullptr;
}

const char* Object::GetAttributeOf(const char* key) const
{
    if (!key)
        return nullptr;
    std::map<std::string, std::string>::const_iterator it = attributes.find(key);
    return it == attributes.end() ? nullptr : it->second.c_str();
}

void Object::SetRegion(const Region& r)
{
    region.reset(new Region(r));
}

void Object::AddMarker(const std::string& key, const Marker* marker, const Part* part)
{
    // The slot takes its own copies of marker and part, so the caller's may go out of scope
    // afterwards.
    Slot slot;
    slot.key = key;
    if (marker)
        slot.marker.reset(new Marker(*marker));
    if (part)
        slot.part.reset(new Part(*part));
    markers.push_back(std::move(slot));
}

void Object::SetAttribute(const std::string& key, const std::string& value)
{
    attributes[key] = value;
}

const Object* Content::GetObject(unsigned long index) const
{
    return index < objects.size() ? objects[index].get() : nullptr;
}

Object* Content::AddObject(std::unique_ptr<Object> object)
{
    objects.push_back(std::move(object));
    // Objects live on the heap, so this pointer survives later additions and ends with Clear() or
    // the content itself.
    return objects.back().get();
}

Engine::Engine(std::unique_ptr<FaceFinder> f) : finder(std::move(f)) {}

Engine::~Engine() {}

const Content* Engine::Process(const unsigned char* image, unsigned long width, unsigned long height,
                               unsigned long planes, long pixelFeed, long lineFeed, long, const char* colorSpace)
{
    // lineFeed is tested for a negative value before the cast, which would turn it into a huge
    // unsigned number that passes the width test.
    if (!image || width == 0 || height == 0 || planes != 1 || pixelFeed != 1 || lineFeed < 0 ||
        static_cast<unsigned long>(lineFeed) < width || !colorSpace || std::strcmp(colorSpace, "GRAYSCALE") != 0)
        return nullptr;
    // Face finders take packed rows.
    const unsigned char* rows = image;
    // Padding at the row ends is dropped: with width 3 and lineFeed 4, row 1 is copied from offset
    // 4 to offset 3.
    if (static_cast<unsigned long>(lineFeed) != width) {
        packed.resize(width * height);
        for (unsigned long y = 0; y < height; ++y)
            std::memcpy(&packed[y * width], image + y * static_cast<unsigned long>(lineFeed), width);
        rows = packed.data();
    }
    // A rejected layout returned earlier, so the content of the previous call survives it; from
    // here on the old objects are gone.
    content.Clear();
    if (finder)
        finder->Find(rows, static_cast<int>(width), static_cast<int>(height), content);
    return &content;
}

bool RegisterModel(const char* name, const char* data)
{
    if (!name || !*name)
        return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.models[name] = data ? data : "";
    return true;
}

Engine* CreateEngine(const std::string& setupScript, const std::string& setupCall)
{
    // The script is only searched for the function name; the model and the argument count come
    // from the call.
    if (setupScript.find(FUNCTION_NAME) == std::string::npos)
        return nullptr;
    std::vector<std::string> arguments;
    if (!splitCall(setupCall, arguments) || arguments.size() != ARGUMENT_COUNT)
        return nullptr;
    const std::string& quotedModel = arguments[3];
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (quotedModel.size() < 2 || quotedModel.front() != '\'' || quotedModel.back() != '\'')
        return nullptr;
    const std::string model = quotedModel.substr(1, quotedModel.size() - 2);

    FaceFinderFactory factory;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Copied under the lock but called after it is released, so a factory may itself use the
        // registry without a deadlock.
        factory = r.factory;
    }
    try {
        std::unique_ptr<FaceFinder> finder = factory ? factory(model, setupCall) : CreateCascadeFaceFinder(model);
        if (!finder)
            return nullptr;
        return new Engine(std::move(finder));
    } catch (...) {
        return nullptr;
    }
}

void DeleteEngine(Engine* engine)
{
    delete engine;
}

void SetFaceFinderFactory(FaceFinderFactory factory)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.factory = std::move(factory);
}

}  // namespace Shore
