/*
 * Decides from a URL and a list of folders whether a link may go to the desktop and whether a page
 * may make scene calls. Both checks send local files through isFileInside(), which compares
 * resolved paths, and whatever matches no rule is refused. Nothing is remembered between calls, so
 * the caller passes the current folders and scene URL each time.
 */
#include "TrelvoSDK/DORVInterpreter/DORVHostPolicy.h"

#include <QDir>
#include <QFileInfo>

namespace trelvo {

namespace {

QString resolved(const QString& path)
{
    QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist; the cleaned absolute path is
    // used then.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isOpenableFileType(const QString& file)
{
    // Only the part after the last dot counts: Clip.v2.MP4 gives mp4 and passes, a name without a
    // dot fails.
    static const QStringList kinds = {"mp4", "m4v", "mov", "avi", "mkv", "webm", "3gp", "mpg", "mpeg", "ogv",
                                      "wmv", "mp3", "wav", "ogg", "m4a", "aac", "jpg", "jpeg", "png", "gif",
                                      "bmp", "html", "htm", "pdf", "txt"};
    return kinds.contains(QFileInfo(file).suffix().toLower());
}

}  // namespace

bool isFileInside(const QString& file, const QStringList& folders)
{
    if (file.isEmpty())
        return false;
    const QString target = resolved(file);
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        QString base = resolved(folder);
        // The closing slash makes whole folder names match: with the base /data/scene/ the file
        // /data/scene2/a.png stays outside.
        if (!base.endsWith('/'))
            base += '/';
        if (target.startsWith(base))
            return true;
    }
    return false;
}

bool isOpenableByDesktop(const QUrl& url, const QStringList& folders)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https")
        return !url.host().isEmpty();
    if (scheme == "mailto" || scheme == "tel" || scheme == "sms")
        return true;
    if (url.isLocalFile())
        return isOpenableFileType(url.toLocalFile()) && isFileInside(url.toLocalFile(), folders);
    return false;
}

bool isTrustedScenePage(const QUrl& pageUrl, const QStringList& folders, const QUrl& sceneUrl)
{
    if (pageUrl.isLocalFile())
        return isFileInside(pageUrl.toLocalFile(), folders);
    const QString scheme = pageUrl.scheme().toLower();
    if (scheme != "http" && scheme != "https")
        return false;
    // Missing ports are filled in from the scheme, so an https page without a port matches a scene
    // page that names port 443.
    return !sceneUrl.isEmpty() && !sceneUrl.isLocalFile() && scheme == sceneUrl.scheme().toLower() &&
           pageUrl.host().toLower() == sceneUrl.host().toLower() &&
           pageUrl.port(scheme == "https" ? 443 : 80) ==
               sceneUrl.port(sceneUrl.scheme().toLower() == "https" ? 443 : 80);
}

}  // namespace trelvo
