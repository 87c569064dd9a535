#ifndef TRELVO_SDK_DORVINTERPRETER_WEBPAGE_H
#define TRELVO_SDK_DORVINTERPRETER_WEBPAGE_H

// The page of the desktop DORV host: it catches the scene's
// "dorv://requestspending" navigations and fetches the queued calls.

#include <QWebPage>

namespace trelvo {
class DORVInterpreterQt;
}

class WebPage : public QWebPage {
public:
    WebPage(trelvo::DORVInterpreterQt* interpreter, QObject* parent);

protected:
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override;
    void javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID) override;

private:
    trelvo::DORVInterpreterQt* m_interpreter;
};

#endif
