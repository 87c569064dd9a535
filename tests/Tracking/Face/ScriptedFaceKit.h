#ifndef TRELVO_TESTS_TRACKING_FACE_SCRIPTEDFACEKIT_H
#define TRELVO_TESTS_TRACKING_FACE_SCRIPTEDFACEKIT_H

// Scripts the face kit for a test: every engine the kit creates gets a face
// finder that fills its content with the script of its model ("Face.Front"
// or "Face.Profile") and records what it was run on. The cascade finders
// come back when the object goes.

#include "platform/facekit/Shore.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace facetest {

class ScriptedFaceKit {
public:
    typedef std::function<void(const unsigned char* image, int width, int height, Shore::Content& content)> Script;

    ScriptedFaceKit()
    {
        Shore::SetFaceFinderFactory([this](const std::string& model, const std::string& call) {
            calls.push_back(call);
            return std::unique_ptr<Shore::FaceFinder>(new Finder(this, model));
        });
    }
    ~ScriptedFaceKit() { Shore::SetFaceFinderFactory(Shore::FaceFinderFactory()); }

    std::map<std::string, Script> scripts;  // by model name
    std::vector<std::string> runs;          // model names in the order the engines ran
    std::vector<std::string> calls;         // set-up calls of the created engines
    std::vector<unsigned char> lastImage;   // the last image an engine saw
    int alive = 0;                          // engines not yet released

private:
    class Finder : public Shore::FaceFinder {
    public:
        Finder(ScriptedFaceKit* kit, const std::string& model) : kit(kit), model(model) { ++kit->alive; }
        ~Finder() override { --kit->alive; }
        void Find(const unsigned char* image, int width, int height, Shore::Content& content) override
        {
            kit->runs.push_back(model);
            kit->lastImage.assign(image, image + width * height);
            std::map<std::string, Script>::const_iterator it = kit->scripts.find(model);
            if (it != kit->scripts.end())
                it->second(image, width, height, content);
        }

    private:
        ScriptedFaceKit* kit;
        std::string model;
    };
};

// An object with a region in pixels.
inline std::unique_ptr<Shore::Object> faceObject(float left, float top, float right, float bottom)
{
    std::unique_ptr<Shore::Object> object(new Shore::Object());
    object->SetRegion(Shore::Region(left, top, right, bottom));
    return object;
}

}  // namespace facetest
}  // namespace trelvo

#endif
