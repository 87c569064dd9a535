#include "TrelvoSDK/DORVInterpreter/WebPage.h"

#include "Common/System/Logging.h"
#include "TrelvoSDK/DORVInterpreter/DORVInterpreterQt.h"

#include <QNetworkRequest>
#include <QWebFrame>

WebPage::WebPage(trelvo::DORVInterpreterQt* interpreter, QObject* parent) : QWebPage(parent), m_interpreter(interpreter)
{
}

bool WebPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType)
{
    const QUrl url = request.url();
    if (url.scheme() != "dorv" || url.toString() != "dorv://requestspending")
        return true;
    // Only the scene's own pages may drive the SDK.
    const QUrl page = frame ? frame->url() : QUrl();
    if (!m_interpreter->isTrustedPage(page)) {
        trelvo::logError("Ignoring DORV calls of page %s: not a page of the scene",
                         page.toString().toUtf8().constData());
        return false;
    }
    const QVariant calls = mainFrame()->evaluateJavaScript("dorv.flush();");
    m_interpreter->processURL(calls.toString().toUtf8().toStdString());
    // Refusing the navigation keeps the current page loaded; the request was only a signal that
    // calls are queued.
    return false;
}

void WebPage::javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID)
{
    trelvo::logInfo("################javaScriptConsoleMessage %s:(%i): %s", sourceID.toUtf8().constData(), lineNumber,
                    message.toUtf8().constData());
}
