// libFuzzer target: arbitrary bytes opened as a movie through the movie
// texture of a geometry: open, first picture, playing with some updates,
// rewinding and playing again. Sound goes to an output that frees each block
// at once; the playback clock moves by hand.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/System/Logging.h"
#include "Common/System/Timer.h"
#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Media/MovieTexture.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/materials/SMaterial.h"
#include "platform/audio/AudioOutput.h"
#include "tests/support/BareSceneNode.h"
#include "tests/support/ManualClock.h"

namespace {

using trelvo::testsupport::ManualClock;

// Stands in for a sound device: it plays nothing, remembers the format it was opened with, and
// reports itself as open and never paused.
class InstantOutput : public trelvo::platform::audio::IAudioOutput {
 public:
  bool open(int rate, int channelCount, trelvo::platform::audio::IAudioOutputListener* l) override {
    sampleRate = rate;
    channels = channelCount;
    listener = l;
    return true;
  }
  bool isOpen() const override { return true; }
  int getSampleRate() const override { return sampleRate; }
  int getChannels() const override { return channels; }
  // Reports the block as done before returning, so the listener is called back from inside its own
  // write call, on the same thread. Without a listener the block is simply accepted.
  bool write(const void*, size_t) override {
    if (listener) listener->onAudioBlockDone();
    return true;
  }
  void pause() override {}
  void restart() override {}
  bool isPaused() const override { return false; }
  void reset() override {}
  void close() override {}
  const char* getDeviceName() const override { return "instant"; }

 private:
  int sampleRate = 0, channels = 0;
  trelvo::platform::audio::IAudioOutputListener* listener = nullptr;
};

using Node = trelvo::testsupport::BareSceneNode;

// A minimal concrete geometry around a bare node. It claims to be rendered and accepts still
// textures without using them, which leaves the movie functions of the base class to do the work.
class PlaneGeometry : public trelvo::Geometry {
 public:
  explicit PlaneGeometry(Node* node) : Geometry(nullptr, node) {}
  trelvo::EGEOMETRY_TYPE getType() const override { return trelvo::EGEOMETRY_TYPE_PLANE; }
  bool getIsRendered() const override { return true; }
  bool setTexture(const trelvo::stlcompat::String&, const trelvo::ImageStruct&, bool) override { return true; }
};

trelvo::platform::audio::IAudioOutput* newOutput() { return new InstantOutput(); }

// Creates one temporary file per process and hands out its name afterwards. mkstemp also opens the
// file; only the name is needed, so the descriptor is closed.
std::string moviePath() {
  static std::string path;
  if (path.empty()) {
    char name[] = "/tmp/fuzz-movie-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Installs the manual clock and the instant output once, before the first geometry exists, so
  // that movies opened below can pick them up.
  static bool once = [] {
    trelvo::setGlobalLogLevel(2);
    trelvo::MovieTextureHooks hooks;
    hooks.createTimer = &ManualClock::create;
    hooks.createAudioOutput = &newOutput;
    trelvo::setMovieTextureHooks(hooks);
    return true;
  }();
  (void)once;
  const std::string path = moviePath();
  // Opening with "wb" truncates the file, so a short input leaves no tail of a longer earlier one.
  // An empty input leaves an empty file.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  // The node is dropped only after the inner block has ended, so it is still held while the
  // geometry is destroyed.
  Node* node = new Node();
  {
    PlaneGeometry geometry(node);
    // The clock is shared by all inputs; without this reset a run would start at the time where
    // the previous one stopped.
    ManualClock::now() = 0.0;
    if (geometry.setMovieTexture(trelvo::Path::fromUTF8(path.c_str()))) {
      geometry.startMovieTexture(true);
      for (int i = 0; i < 24; ++i) {
        // Time moves only here and in the second loop: 24 steps of 50 reach 1200, then 4 steps of
        // 400 reach 2800. The larger steps make playback jump further between updates.
        ManualClock::now() += 50.0;
        geometry.update();
      }
      geometry.stopMovieTexture();
      // Starts again after the stop, this time with the flag off.
      geometry.startMovieTexture(false);
      for (int i = 0; i < 4; ++i) {
        ManualClock::now() += 400.0;
        geometry.update();
      }
      geometry.pauseMovieTexture();
      // One more update while paused, with the clock standing still.
      geometry.update();
    }
  }
  node->drop();
  return 0;
}
