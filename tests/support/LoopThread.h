#ifndef TRELVO_TESTS_SUPPORT_LOOPTHREAD_H
#define TRELVO_TESTS_SUPPORT_LOOPTHREAD_H

// A thread of the foundation's thread class that runs one function; joined
// when it goes. For tests that drive two threads against shared state.

#include <functional>
#include <utility>

#include "Common/System/Thread.h"

namespace trelvo {
namespace testsupport {

class LoopThread : public common::Thread
{
public:
    explicit LoopThread(std::function<void()> body) : m_body(std::move(body)) {}
    ~LoopThread() override { join(); }

protected:
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
