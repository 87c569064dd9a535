#include "Common/System/EngineLogBridge.h"

#include "Common/System/Logging.h"
#include "engine/ILogger.h"
#include "engine/io/path.h"
#include "engine/os.h"

#include <string>

namespace trelvo {
namespace common {

namespace {

class EngineLogBridge : public vela::ILogger {
public:
    vela::ELogLevel getLogLevel() const override { return vela::ELL_WARNING; }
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
    static std::string wide(const wchar_t* text) { return text ? vela::io::toNativePath(vela::io::path(text)) : ""; }
    static std::string joined(std::string text, const std::string& hint)
    {
        // The engine's messages often end in a line feed before their hint.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return hint.empty() ? text : text + " " + hint;
    }
    static void emit(const std::string& text, vela::ELogLevel level)
    {
        if (level == vela::ELL_ERROR)
            logError("%s", text.c_str());
        else if (level == vela::ELL_WARNING)
            logWarning("%s", text.c_str());
    }
};

}  // namespace

void installEngineLogBridge()
{
    // Lives as long as the process: the engine may log until its very end.
    static EngineLogBridge* bridge = new EngineLogBridge();
    vela::ILogger* none = nullptr;
    vela::os::Printer::Logger.compare_exchange_strong(none, bridge);
}

}  // namespace common
}  // namespace trelvo
