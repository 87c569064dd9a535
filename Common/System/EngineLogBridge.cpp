/*
 * Carries the engine's log lines into the library's log through two ILogger implementations.
 * EngineLogBridge goes in only when the engine's logger slot is empty, while ErrorForwarder is put
 * in front of the logger it finds and passes lines on to it. Both flatten wide or narrow text and
 * an optional hint into one string and log only errors and warnings. The slot, Printer::Logger, is
 * changed by compare-and-exchange, so a logger set by other code in the meantime is kept.
 */
#include "Common/System/EngineLogBridge.h"

#include "Common/System/Logging.h"
#include "engine/ILogger.h"
#include "engine/io/path.h"
#include "engine/os.h"

#include <atomic>
#include <string>

namespace trelvo {
namespace common {

namespace {

// Borrows the engine's path conversion to get narrow text from a wide string; null becomes an
// empty string.
std::string wide(const wchar_t* text) { return text ? vela::io::toNativePath(vela::io::path(text)) : ""; }

// The engine's messages often end in a line feed before their hint.
std::string joined(std::string text, const std::string& hint)
{
    // Without this the hint would land on a line of its own: "Missing file\n" with the hint
    // "a.png" becomes "Missing file a.png".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return hint.empty() ? text : text + " " + hint;
}

class EngineLogBridge : public vela::ILogger {
public:
    vela::ELogLevel getLogLevel() const override { return vela::ELL_WARNING; }
    // The level stays at warning, so a request to change it has no effect.
    void setLogLevel(vela::ELogLevel) override {}
    void log(const wchar_t* text, vela::ELogLevel level) override { emit(wide(text), level); }
    void log(const wchar_t* text, const wchar_t* hint, vela::ELogLevel level) override
    {
        emit(joined(wide(text), wide(hint)), level);
    }
    void log(const vela::c8* text, const wchar_t* hint, vela::ELogLevel level) override
    {
        emit(joined(text ? text : "", wide(hint)), level);
    }
    void log(const vela::c8* text, const vela::c8* hint, vela::ELogLevel level) override
    {
        emit(joined(text ? text : "", hint ? hint : ""), level);
    }
    void log(const vela::c8* text, vela::ELogLevel level) override { emit(text ? text : "", level); }

private:
    static void emit(const std::string& text, vela::ELogLevel level)
    {
        // Lines of other levels are dropped here. The text goes in through "%s" because a percent
        // sign in it must not be read as a format.
        if (level == vela::ELL_ERROR)
            logError("%s", text.c_str());
        else if (level == vela::ELL_WARNING)
            logWarning("%s", text.c_str());
    }
};

// Error and warning lines to the library's log, every line on to the logger
// it replaced.
class ErrorForwarder : public vela::ILogger {
public:
    // The logger found in the slot, or null when there was none to pass lines to. Atomic because
    // other threads may log while a scope sets it.
    std::atomic<vela::ILogger*> next{nullptr};

    vela::ELogLevel getLogLevel() const override
    {
        vela::ILogger* n = next.load();
        // Answers with the level of the logger behind, so code that asks sees the same value as
        // before the forwarder went in.
        return n ? n->getLogLevel() : vela::ELL_ERROR;
    }
    void setLogLevel(vela::ELogLevel level) override
    {
        if (vela::ILogger* n = next.load())
            n->setLogLevel(level);
    }
    void log(const wchar_t* text, vela::ELogLevel level) override
    {
        // The library's log gets the flattened text; the next logger gets the arguments untouched,
        // as it would without the forwarder.
        error(wide(text), level);
        if (vela::ILogger* n = next.load())
            n->log(text, level);
    }
    void log(const wchar_t* text, const wchar_t* hint, vela::ELogLevel level) override
    {
        error(joined(wide(text), wide(hint)), level);
        if (vela::ILogger* n = next.load())
            n->log(text, hint, level);
    }
    void log(const vela::c8* text, const wchar_t* hint, vela::ELogLevel level) override
    {
        error(joined(text ? text : "", wide(hint)), level);
        if (vela::ILogger* n = next.load())
            n->log(text, hint, level);
    }
    void log(const vela::c8* text, const vela::c8* hint, vela::ELogLevel level) override
    {
        error(joined(text ? text : "", hint ? hint : ""), level);
        if (vela::ILogger* n = next.load())
            n->log(text, hint, level);
    }
    void log(const vela::c8* text, vela::ELogLevel level) override
    {
        error(text ? text : "", level);
        if (vela::ILogger* n = next.load())
            n->log(text, level);
    }

private:
    static void error(const std::string& text, vela::ELogLevel level)
    {
        if (level == vela::ELL_ERROR)
            logError("%s", text.c_str());
        else if (level == vela::ELL_WARNING)
            logWarning("%s", text.c_str());
    }
};

// Lives as long as the process: another thread may still be inside it.
ErrorForwarder& errorForwarder()
{
    static ErrorForwarder* forwarder = new ErrorForwarder();
    return *forwarder;
}

}  // namespace

ScopedEngineErrorForwarding::ScopedEngineErrorForwarding() : m_installed(false)
{
    ErrorForwarder& forwarder = errorForwarder();
    vela::ILogger* current = vela::os::Printer::Logger.load();
    // The forwarder is already in the slot, so this inner scope leaves its removal to the outer
    // one. Going on would store the forwarder as its own `next`, and log() would then call itself
    // without end.
    if (current == &forwarder)
        return;
    // Must come before the exchange: once the forwarder is in the slot, another thread may log
    // through it at once and needs `next`.
    forwarder.next.store(current);
    // Fails when the slot has changed since it was read; that logger then stays and the destructor
    // does nothing.
    m_installed = vela::os::Printer::Logger.compare_exchange_strong(current, &forwarder);
}

ScopedEngineErrorForwarding::~ScopedEngineErrorForwarding()
{
    if (!m_installed)
        return;
    vela::ILogger* forwarder = &errorForwarder();
    // Puts the earlier logger back only if the forwarder is still in the slot. `next` is left set,
    // so a thread still inside the forwarder can finish passing its line on.
    vela::os::Printer::Logger.compare_exchange_strong(forwarder, errorForwarder().next.load());
}

void installEngineLogBridge()
{
    // Lives as long as the process: the engine may log until its very end.
    static EngineLogBridge* bridge = new EngineLogBridge();
    vela::ILogger* none = nullptr;
    vela::os::Printer::Logger.compare_exchange_strong(none, bridge);
}

}  // namespace common
}  // namespace trelvo
