#include "Common/System/Event.h"
#include "Common/System/Mutex.h"
#include "Common/System/Thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using trelvo::common::Event;
using trelvo::common::Mutex;
using trelvo::common::Thread;

namespace {

// Polls pred until it holds or the bound passes.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    auto end = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Whether another thread's tryLock succeeds (it unlocks again when it does).
bool otherThreadCanLock(Mutex& m)
{
    bool got = false;
    std::thread t([&] {
        got = m.tryLock();
        if (got) {
            m.unlock();
        }
    });
    t.join();
    return got;
}

// ---------------------------------------------------------------- Mutex

struct MutexCase {
    bool recursive;
    int depth;  // how often the owner holds it
};

TEST(MutexTest, OwnerMustUnlockAsOftenAsLockedBeforeOthersGetIt)
{
    const MutexCase cases[] = {{false, 1}, {true, 1}, {true, 2}, {true, 5}};
    for (const MutexCase& c : cases) {
        SCOPED_TRACE("recursive=" + std::to_string(c.recursive) + " depth=" + std::to_string(c.depth));
        Mutex m(c.recursive);
        EXPECT_TRUE(otherThreadCanLock(m));
        m.lock();
        for (int i = 1; i < c.depth; ++i) {
            m.lock();
        }
        // A plain mutex is not re-entered by tryLock; a recursive one is.
        bool ownerAgain = m.tryLock();
        EXPECT_EQ(ownerAgain, c.recursive);
        if (ownerAgain) {
            m.unlock();
        }
        for (int i = 0; i < c.depth; ++i) {
            EXPECT_FALSE(otherThreadCanLock(m)) << "after " << i << " unlocks";
            m.unlock();
        }
        EXPECT_TRUE(otherThreadCanLock(m));
    }
}

TEST(MutexTest, ExcludesConcurrentWriters)
{
    for (bool recursive : {false, true}) {
        Mutex m(recursive);
        long counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    std::lock_guard<Mutex> guard(m);
                    ++counter;
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(counter, 80000) << "recursive=" << recursive;
    }
}

// ---------------------------------------------------------------- Event

struct EventSequence {
    const char* ops;   // s: signal, r: reset, w: wait (only where the flag is set)
    bool nextWaitBlocks;
};

TEST(EventTest, FlagAfterSequence)
{
    const EventSequence cases[] = {
        {"", true},        // a new event is clear
        {"s", false},      // a signal before the wait is kept
        {"ss", false},
        {"ssw", true},     // signals are not counted: one wait consumes them all
        {"sw", true},
        {"sr", true},      // reset drops a pending signal
        {"rs", false},
        {"swsw", true},
        {"swsrs", false},
    };
    for (const EventSequence& c : cases) {
        SCOPED_TRACE(std::string("ops=\"") + c.ops + "\"");
        Event e;
        for (const char* op = c.ops; *op; ++op) {
            switch (*op) {
            case 's': e.signal(); break;
            case 'r': e.reset(); break;
            case 'w': EXPECT_TRUE(e.wait()); break;
            }
        }
        std::atomic<bool> returned{false};
        std::thread waiter([&] {
            EXPECT_TRUE(e.wait());
            returned = true;
        });
        if (c.nextWaitBlocks) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(returned.load());
        } else {
            EXPECT_TRUE(waitUntil([&] { return returned.load(); }));
        }
        e.signal();  // releases a blocked waiter either way
        EXPECT_TRUE(waitUntil([&] { return returned.load(); }));
        waiter.join();
    }
}

TEST(EventTest, OneSignalWakesOneOfTwoWaiters)
{
    Event e;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            EXPECT_TRUE(e.wait());
            ++woken;
        });
    }
    e.signal();
    EXPECT_TRUE(waitUntil([&] { return woken.load() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken.load(), 1);
    e.signal();
    EXPECT_TRUE(waitUntil([&] { return woken.load() == 2; }));
    for (std::thread& t : waiters) {
        t.join();
    }
}

// Two threads hand a value back and forth; a lost wake-up hangs here and a
// missing happens-before shows under the thread sanitizer.
TEST(EventTest, PingPongHandsOverData)
{
    Event ping;
    Event pong;
    int value = 0;
    const int rounds = 2000;
    std::thread partner([&] {
        for (int i = 0; i < rounds; ++i) {
            ping.wait();
            value += 1;
            pong.signal();
        }
    });
    for (int i = 0; i < rounds; ++i) {
        value += 1;
        ping.signal();
        pong.wait();
    }
    partner.join();
    EXPECT_EQ(value, 2 * rounds);
}

// The wait loop with a scripted condition wait: results of successive waits,
// and the call after which another thread would have set the flag.
struct WaitScript {
    const char* name;
    bool initiallySignalled;
    std::vector<int> results;  // platform results of the condition waits, in order
    int signalAfterCall;       // 1-based; 0: never
    bool expectResult;
    int expectCalls;
};

TEST(EventWaitTest, GivesUpAfterTenFailedWaitsOnly)
{
    auto repeat = [](int rc, int n) { return std::vector<int>(static_cast<size_t>(n), rc); };
    auto concat = [](std::vector<std::vector<int>> parts) {
        std::vector<int> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const int kFail = 22;  // EINVAL
    const WaitScript cases[] = {
        {"already signalled", true, {}, 0, true, 0},
        {"woken at once", false, {0}, 1, true, 1},
        {"nine failures then woken", false, concat({repeat(kFail, 9), {0}}), 10, true, 10},
        {"ten failures", false, repeat(kFail, 12), 0, false, 10},
        {"spurious wake-ups do not count", false, concat({repeat(0, 30), {0}}), 31, true, 31},
        {"failures spread over spurious wake-ups", false,
         concat({repeat(kFail, 5), repeat(0, 7), repeat(kFail, 6)}), 0, false, 17},
        {"flag set by a failed wait", false, concat({repeat(kFail, 4)}), 4, true, 4},
    };
    for (const WaitScript& c : cases) {
        SCOPED_TRACE(c.name);
        bool signalled = c.initiallySignalled;
        int calls = 0;
        bool result = trelvo::common::detail::consumeSignal(signalled, Event::kMaxFailedWaits, [&] {
            int rc = calls < static_cast<int>(c.results.size()) ? c.results[static_cast<size_t>(calls)] : 0;
            ++calls;
            if (calls == c.signalAfterCall) {
                signalled = true;
            }
            return rc;
        });
        EXPECT_EQ(result, c.expectResult);
        EXPECT_EQ(calls, c.expectCalls);
        // Success consumes the flag; giving up leaves it as it was.
        EXPECT_FALSE(signalled);
    }
}

// ---------------------------------------------------------------- Thread

// A worker that sleeps on its event until stopped, or returns by itself when
// told to finish.
class WorkerThread : public Thread
{
public:
    ~WorkerThread() override { join(); }

    bool join() override { return joinWaking(m_wake); }

    void finish()
    {
        m_finish = true;
        m_wake.signal();
    }

    std::uint32_t threadId() const { return m_threadId; }

    std::atomic<int> runs{0};
    std::atomic<int> ended{0};
    std::atomic<std::uint32_t> idSeenByRun{0};
    std::atomic<std::uint32_t> fieldSeenByRun{0};
    std::atomic<bool> joinFromRunResult{true};
    bool joinFromRun = false;

protected:
    void run() override
    {
        idSeenByRun = static_cast<std::uint32_t>(::gettid());
        fieldSeenByRun = m_threadId.load();
        ++runs;
        if (joinFromRun) {
            joinFromRunResult = join();
        }
        for (;;) {
            m_stateMutex.lock();
            bool running = isRunning();
            m_stateMutex.unlock();
            if (!running || m_finish.exchange(false)) {
                break;
            }
            m_wake.wait();
        }
        ++ended;
    }

private:
    Event m_wake;
    std::atomic<bool> m_finish{false};
};

TEST(ThreadTest, JoinWithoutStartReturnsAtOnce)
{
    WorkerThread t;
    EXPECT_FALSE(t.isRunning());
    EXPECT_TRUE(t.join());
    EXPECT_TRUE(t.join());
    EXPECT_EQ(t.runs.load(), 0);
}

TEST(ThreadTest, StartWhileStartedMakesNoSecondThread)
{
    WorkerThread t;
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.start());
    EXPECT_TRUE(waitUntil([&] { return t.runs.load() == 1; }));
    EXPECT_TRUE(t.start());
    EXPECT_TRUE(t.isRunning());
    EXPECT_TRUE(t.join());
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(t.runs.load(), 1);
    EXPECT_EQ(t.ended.load(), 1);
}

TEST(ThreadTest, ThreadIdIsTheRunningThreadsAndClearedByJoin)
{
    WorkerThread t;
    EXPECT_EQ(t.threadId(), 0u);
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(waitUntil([&] { return t.runs.load() == 1; }));
    EXPECT_NE(t.idSeenByRun.load(), 0u);
    EXPECT_NE(t.idSeenByRun.load(), static_cast<std::uint32_t>(::gettid()));
    EXPECT_EQ(t.fieldSeenByRun.load(), t.idSeenByRun.load());
    EXPECT_EQ(t.threadId(), t.idSeenByRun.load());
    EXPECT_TRUE(t.join());
    EXPECT_EQ(t.threadId(), 0u);
}

TEST(ThreadTest, JoinRightAfterStartStillEntersRunOnce)
{
    WorkerThread t;
    for (int i = 1; i <= 200; ++i) {
        ASSERT_TRUE(t.start());
        ASSERT_TRUE(t.join());
        ASSERT_FALSE(t.isRunning());
        ASSERT_EQ(t.runs.load(), i);
        ASSERT_EQ(t.ended.load(), i);
    }
}

TEST(ThreadTest, RunReturningByItselfLeavesThreadRestartable)
{
    for (bool joinBetween : {true, false}) {
        SCOPED_TRACE(joinBetween ? "join between runs" : "start again without join");
        WorkerThread t;
        for (int round = 1; round <= 3; ++round) {
            ASSERT_TRUE(t.start());
            ASSERT_TRUE(waitUntil([&] { return t.runs.load() == round; }));
            t.finish();
            ASSERT_TRUE(waitUntil([&] { return !t.isRunning(); }));
            EXPECT_EQ(t.ended.load(), round);
            if (joinBetween) {
                EXPECT_TRUE(t.join());
            }
        }
        EXPECT_TRUE(t.join());
        EXPECT_EQ(t.runs.load(), 3);
    }
}

TEST(ThreadTest, JoinFromRunItselfDoesNotDeadlock)
{
    WorkerThread t;
    t.joinFromRun = true;
    ASSERT_TRUE(t.start());
    // run() asks itself to stop, cannot wait for itself, and then returns.
    ASSERT_TRUE(waitUntil([&] { return t.ended.load() == 1; }));
    EXPECT_FALSE(t.joinFromRunResult.load());
    EXPECT_TRUE(t.join());
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(t.runs.load(), 1);
}

// Polls the running flag only, touching nothing of its own after it stops,
// as the base destructor's last-resort join requires.
class PollingThread : public Thread
{
public:
    PollingThread(std::atomic<bool>& entered, std::atomic<bool>& left) : m_entered(entered), m_left(left) {}

protected:
    void run() override
    {
        // Only base state is used once the derived part may be gone.
        std::atomic<bool>& left = m_left;
        const Thread* base = this;
        m_entered = true;
        while (base->isRunning()) {
            std::this_thread::yield();
        }
        left = true;
    }

private:
    std::atomic<bool>& m_entered;
    std::atomic<bool>& m_left;
};

TEST(ThreadTest, DestructorStopsAndJoinsARunningThread)
{
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    Thread* t = new PollingThread(entered, left);
    ASSERT_TRUE(t->start());
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    delete t;
    EXPECT_TRUE(left.load());
}

TEST(ThreadTest, DestructorJoinsAThreadThatEndedByItself)
{
    // Under the thread sanitizer an unjoined thread is reported as a leak.
    auto t = std::make_unique<WorkerThread>();
    ASSERT_TRUE(t->start());
    t->finish();
    ASSERT_TRUE(waitUntil([&] { return !t->isRunning() && t->ended.load() == 1; }));
    t.reset();
}

TEST(ThreadTest, ConcurrentStartsAndJoinsKeepOneThreadAtATime)
{
    WorkerThread t;
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                EXPECT_TRUE(t.start());
                EXPECT_TRUE(t.join());
            }
        });
    }
    for (std::thread& c : callers) {
        c.join();
    }
    EXPECT_TRUE(t.join());
    EXPECT_FALSE(t.isRunning());
    EXPECT_GE(t.runs.load(), 1);
    EXPECT_EQ(t.ended.load(), t.runs.load());
}

}  // namespace
