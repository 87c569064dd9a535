#ifndef TRELVO_COMMON_ENGINELOGBRIDGE_H
#define TRELVO_COMMON_ENGINELOGBRIDGE_H

// The engine's log lines (file, archive and image loader errors) reach the
// library's own log: errors as errors, warnings as warnings.

namespace trelvo {
namespace common {

// Installs the bridge as the engine's logger unless the engine has a logger
// already (an engine device brings its own). Safe to call often.
void installEngineLogBridge();

// While it lives, the engine's error and warning lines (a model's missing
// material file, its dropped faces) also reach the library's log and
// then go on to the engine's logger of before (an engine device's logger
// passes them to nobody). Meant for one load, such as a model's.
class ScopedEngineErrorForwarding {
public:
    ScopedEngineErrorForwarding();
    ~ScopedEngineErrorForwarding();
    ScopedEngineErrorForwarding(const ScopedEngineErrorForwarding&) = delete;
    ScopedEngineErrorForwarding& operator=(const ScopedEngineErrorForwarding&) = delete;

private:
    bool m_installed;
};

}  // namespace common
}  // namespace trelvo

#endif
