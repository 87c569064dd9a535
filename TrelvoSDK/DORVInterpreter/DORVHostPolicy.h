#ifndef TRELVO_SDK_DORVINTERPRETER_DORVHOSTPOLICY_H
#define TRELVO_SDK_DORVINTERPRETER_DORVHOSTPOLICY_H

// What the desktop host hands to the system opener and whose pages it lets
// use the bridge. On Linux the opener may start programs: only web, mail,
// phone and message links and the scene's own media files go there.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace trelvo {

// Whether the local file lies inside one of the folders (after resolving
// links and "..").
bool isFileInside(const QString& file, const QStringList& folders);

// Whether url may go to QDesktopServices: an http, https, mailto, tel or
// sms link, or a local media or document file inside one of the folders.
bool isOpenableByDesktop(const QUrl& url, const QStringList& folders);

// Whether a page at pageUrl may run scene calls: a local file inside one of
// the folders, or a page of the same origin as the scene page the host
// loaded from the content service (sceneUrl, may be empty).
bool isTrustedScenePage(const QUrl& pageUrl, const QStringList& folders, const QUrl& sceneUrl);

}  // namespace trelvo

#endif
