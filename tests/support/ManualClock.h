/*
 * Timers here read one shared, hand-moved millisecond count instead of real time, so they all
 * advance together and only when a test says so.
 */
#ifndef TRELVO_TESTS_SUPPORT_MANUALCLOCK_H
#define TRELVO_TESTS_SUPPORT_MANUALCLOCK_H

#include "Common/System/Timer.h"

namespace trelvo {
namespace testsupport {

// A playback clock moved by the test: every timer reads the same "now".
struct ManualClock {
    static double& now()
    {
        static double ms = 0.0;
        return ms;
    }
    // Takes seconds but stores milliseconds: advance(0.5) makes a started timer read 500 more.
    static void advance(double seconds) { now() += seconds * 1000.0; }

    class Timer : public common::ITimer {
    public:
        void start() override
        {
            startedAt = now();
            running = true;
        }
        void stop() override { running = false; }
        bool isRunning() const override { return running; }
        float getElapsedMilliseconds() override { return static_cast<float>(now() - startedAt); }

    private:
        // Instant of the last start(), so restarting measures from zero again.
        double startedAt = 0.0;
        bool running = false;
    };
    static common::ITimer* create() { return new Timer(); }
};

}  // namespace testsupport
}  // namespace trelvo

#endif
