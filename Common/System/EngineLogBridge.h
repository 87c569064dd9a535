#ifndef TRELVO_COMMON_ENGINELOGBRIDGE_H
#define TRELVO_COMMON_ENGINELOGBRIDGE_H

// The engine's log lines (file, archive and image loader errors) reach the
// library's own log: errors as errors, warnings as warnings.

namespace trelvo {
namespace common {

// Installs the bridge as the engine's logger unless the engine has a logger
// already (an engine device brings its own). Safe to call often.
void installEngineLogBridge();

}  // namespace common
}  // namespace trelvo

#endif
