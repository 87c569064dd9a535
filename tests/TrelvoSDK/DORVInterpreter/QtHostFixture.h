/*
 * Runs a DORVInterpreterQt against a real web view and keeps what passes through it. SetUp()
 * builds scene, view and host in that order; load() hands the host a page and pumps the Qt event
 * loop until the main frame reports loadFinished; js() then questions the page. RecordingQtHost
 * stores each text before passing it to the base class, while LogLines collects log output in
 * storage shared by its instances.
 */
#ifndef TRELVO_TESTS_TRELVOSDK_DORVINTERPRETER_QTHOSTFIXTURE_H
#define TRELVO_TESTS_TRELVOSDK_DORVINTERPRETER_QTHOSTFIXTURE_H

// The desktop DORV host on Qt's offscreen platform: one QApplication per
// test process, a graphics scene with a web view, a scene folder of its own
// and the log lines of the test. The desktop opener is a URL recorder.

#include "TrelvoSDK/DORVInterpreter/DORVInterpreterQt.h"
#include "TrelvoSDK/DORVInterpreter/WebPage.h"

#include "tests/support/QtUrlRecorder.h"
#include "tests/support/ScratchDir.h"

#include "Common/System/Logging.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsWebView>
#include <QWebFrame>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trelvo {
namespace qthosttest {

// The static initializer runs once, so later calls return the same object. The platform variable
// has to be set before the constructor, which picks the platform plugin. QApplication keeps
// referring to argc and argv, hence their static storage.
inline QApplication* application()
{
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "tests_TrelvoSDK";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return app;
}

// Pumps the event loop until done() or the time is up.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds without
    // handling an event.
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Log lines (without their prefix) while it lives.
class LogLines {
public:
    LogLines()
    {
        // The sink receives no object pointer, so lines and mutex are static. Constructing a
        // second instance clears the lines of the first, so use one at a time.
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        m_previous = getLogSink();
        m_level = getLogLevel();
        setGlobalLogLevel(0);
        setLogSink(record);
    }
    ~LogLines()
    {
        setLogSink(m_previous);
        setGlobalLogLevel(m_level);
    }
    bool contains(const std::string& part) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return std::any_of(lines().begin(), lines().end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    bool has(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        // Needs the whole line to be equal, where contains() accepts a part of it.
        return std::find(lines().begin(), lines().end(), line) != lines().end();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void record(LogSeverity, const char* text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().push_back(text);
    }
    LogSink m_previous;
    int m_level;
};

// A host that records what the page flushed and the script texts it ran.
class RecordingQtHost : public DORVInterpreterQt {
public:
    using DORVInterpreterQt::DORVInterpreterQt;
    bool processURL(const std::string& text) override
    {
        flushed.push_back(text);
        return DORVInterpreterQt::processURL(text);
    }
    void executeJavaScript(const std::string& script) override
    {
        scripts.push_back(script);
        DORVInterpreterQt::executeJavaScript(script);
    }
    bool sawScript(const std::string& part) const
    {
        return std::any_of(scripts.begin(), scripts.end(),
                           [&](const std::string& s) { return s.find(part) != std::string::npos; });
    }
    std::vector<std::string> flushed;
    std::vector<std::string> scripts;
};

class QtHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        // A failure here leaves the host null, and TearDown() still runs; resetting empty pointers
        // is harmless.
        ASSERT_TRUE(scratch.ok());
        folder = scratch.path;
        opener.reset(new testsupport::QtUrlRecorder());
        scene.reset(new QGraphicsScene());
        view = new QGraphicsWebView();
        // The scene takes ownership of the view, which is why the view is a plain pointer.
        scene->addItem(view);
        host.reset(new RecordingQtHost(scene.get(), view));
    }
    void TearDown() override
    {
        // The host was built on the raw scene and view pointers, so it goes first; the scene then
        // deletes the view.
        host.reset();
        scene.reset();
        opener.reset();
    }
    QWebFrame* frame() { return host->getWebPage()->mainFrame(); }
    // Loads a page and waits until it finished.
    bool load(const PathOrURL& page)
    {
        // Connected before loading starts, so an immediate finish is noticed too. The signal's
        // success flag is ignored: true means finished, not loaded successfully. The disconnect is
        // needed because the handler refers to this local variable.
        bool finished = false;
        QMetaObject::Connection c =
            QObject::connect(frame(), &QWebFrame::loadFinished, [&finished](bool) { finished = true; });
        host->loadDORVWebPage(page);
        const bool ok = waitFor([&] { return finished; });
        QObject::disconnect(c);
        return ok;
    }
    QString js(const QString& script) { return frame()->evaluateJavaScript(script).toString(); }

    testsupport::ScratchDir scratch{"trelvo-dorv-qt"};
    std::string folder;
    std::unique_ptr<testsupport::QtUrlRecorder> opener;
    std::unique_ptr<QGraphicsScene> scene;
    QGraphicsWebView* view = nullptr;
    std::unique_ptr<RecordingQtHost> host;
};

}  // namespace qthosttest
}  // namespace trelvo

#endif
