#ifndef TRELVO_TESTS_SUPPORT_QTURLRECORDER_H
#define TRELVO_TESTS_SUPPORT_QTURLRECORDER_H

// Takes the place of the desktop opener in tests: installed as the
// QDesktopServices handler of a set of schemes, it records every URL that
// would have been opened (and opens nothing).

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace trelvo {
namespace testsupport {

class QtUrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit QtUrlRecorder(const QStringList& schemes = {"http", "https", "mailto", "tel", "sms", "file", "ftp",
                                                         "javascript", "smb", "data"})
        : m_schemes(schemes)
    {
        for (const QString& s : m_schemes)
            QDesktopServices::setUrlHandler(s, this, "open");
    }
    ~QtUrlRecorder() override
    {
        for (const QString& s : m_schemes)
            QDesktopServices::unsetUrlHandler(s);
    }

    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }

private:
    QStringList m_schemes;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
