// The desktop DORV host on its own (no SDK): the page bridge, page loading,
// sounds, the desktop opener and screenshots.
#include "tests/TrelvoSDK/DORVInterpreter/QtHostFixture.h"

#include "TrelvoSDK/DORVInterpreter/DORVSoundPlayer.h"

#include <trelvo/IDORVInterpreter.h>

#include <QDir>
#include <QFileInfo>

#include <regex>

namespace trelvo {
namespace {

using qthosttest::QtHostTest;
using qthosttest::waitFor;
using qthosttest::writeFile;

// Gives the tests a host without an SDK and a loaded scene that has no objects. The scene lives in
// the fixture's folder, so relative page names resolve there and the host can tell the scene's own
// files from others.
class DORVQtHost : public QtHostTest {
protected:
    void SetUp() override
    {
        QtHostTest::SetUp();
        // Has to come before loadDORVFile, which returns false on a host that was not initialized.
        host->initialize(nullptr);
        writeFile(folder + "/index.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Results></Results>");
        ASSERT_TRUE(host->loadDORVFile(Path::fromUTF8((folder + "/index.xml").c_str())));
    }
    // Builds the URL through QUrl, so the expected text is written the way Qt writes the frame's
    // own URL.
    std::string fileUrl(const std::string& name)
    {
        return QUrl::fromLocalFile(QString::fromStdString(folder + "/" + name)).toString().toStdString();
    }
};

// A page whose flush counts its calls and answers one queued call.
const char* kFlushPage =
    "<html><head><script>\n"
    "var flushes = 0;\n"
    "var dorv = { flush: function() { flushes++; return 'dorv://scene/setdistancelimit/?limit=5'; } };\n"
    "</script></head><body></body></html>\n";

// The page signals the host by navigating to an exact URL. The host refuses that navigation, calls
// the page's dorv.flush() and takes the returned string as the queued calls.
TEST_F(DORVQtHost, RequestsPendingFlushesOnceAndStaysOnThePageWhileTheSlashFormFlushesNothing)
{
    writeFile(folder + "/bridge.html", kFlushPage);
    ASSERT_TRUE(load(PathOrURL("bridge.html")));
    const QUrl page = frame()->url();
    EXPECT_EQ(page.toString().toStdString(), fileUrl("bridge.html"));

    js("location = 'dorv://requestspending';");
    ASSERT_TRUE(waitFor([&] { return !host->flushed.empty(); }));
    // The condition can't come true, so this spends the full 300 ms. A second flush would arrive
    // in that time and break the count of one below.
    waitFor([] { return false; }, 300);
    ASSERT_EQ(host->flushed.size(), 1u);
    EXPECT_EQ(host->flushed[0], "dorv://scene/setdistancelimit/?limit=5");
    // Counted inside the page: flush() itself ran once, which the host's list of received answers
    // alone would not prove.
    EXPECT_EQ(js("flushes").toStdString(), "1");
    EXPECT_EQ(frame()->url(), page);  // the navigation was refused

    // One more character: an ordinary navigation, no flush.
    js("location = 'dorv://requestspending/';");
    waitFor([] { return false; }, 500);
    EXPECT_EQ(host->flushed.size(), 1u);
}

// Uses the same page as the flush test but stores it outside the scene folder, so its location is
// what makes the difference.
TEST_F(DORVQtHost, PagesOfOtherOriginsCannotUseTheBridge)
{
    qthosttest::LogLines log;
    // A page outside the scene folder (and the cache) is not the scene's.
    testsupport::ScratchDir other("trelvo-dorv-qt-other");
    writeFile(other.path + "/evil.html", kFlushPage);
    ASSERT_TRUE(load(PathOrURL(Path::fromUTF8((other.path + "/evil.html").c_str()))));
    js("location = 'dorv://requestspending';");
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(host->flushed.empty());
    // The page's flush() was not even called; an empty host->flushed alone could also mean that
    // its answer was dropped.
    EXPECT_EQ(js("flushes").toStdString(), "0");
    EXPECT_TRUE(log.contains("not a page of the scene"));

    EXPECT_TRUE(host->isTrustedPage(QUrl::fromLocalFile(QString::fromStdString(folder + "/a/b.html"))));
    // This path begins with the scene folder's path but leaves it through "..", so comparing
    // prefixes without resolving the path would accept it.
    EXPECT_FALSE(host->isTrustedPage(QUrl::fromLocalFile(QString::fromStdString(folder + "/../x.html"))));
    EXPECT_FALSE(host->isTrustedPage(QUrl("http://example.org/index.html")));
    EXPECT_FALSE(host->isTrustedPage(QUrl("data:text/html,x")));
}

TEST_F(DORVQtHost, RelativePageKeepsQueryAndFragmentAndAMissingFileStillLoads)
{
    writeFile(folder + "/index.html", "<html><body>scene</body></html>");
    ASSERT_TRUE(load(PathOrURL("index.html?x=1#top")));
    // The query and fragment must be split off before the name is looked up as a file. Escaped
    // into the path, "?x=1#top" would become part of the file name and location.search would be
    // empty.
    EXPECT_EQ(frame()->url().toString().toStdString(), fileUrl("index.html") + "?x=1#top");
    EXPECT_EQ(js("location.search").toStdString(), "?x=1");
    EXPECT_EQ(js("location.hash").toStdString(), "#top");

    qthosttest::LogLines log;
    ASSERT_TRUE(load(PathOrURL("missing.html")));
    EXPECT_TRUE(log.has("DORV file " + folder + "/missing.html does not exist, will fail to load"));
    EXPECT_TRUE(log.has("Web view will load URL " + fileUrl("missing.html")));
    // Compares the requested URL, since a load that fails need not change what url() reports.
    EXPECT_EQ(frame()->requestedUrl().toString().toStdString(), fileUrl("missing.html"));

    // A path that exists as given, and one found in the scene folder.
    ASSERT_TRUE(load(PathOrURL(Path::fromUTF8((folder + "/index.html").c_str()))));
    EXPECT_EQ(frame()->url().toString().toStdString(), fileUrl("index.html"));
    writeFile(folder + "/second.html", "<html></html>");
    ASSERT_TRUE(load(PathOrURL(Path::fromUTF8("second.html"))));
    EXPECT_EQ(frame()->url().toString().toStdString(), fileUrl("second.html"));
}

// A sound player whose end the test sets.
struct FakeSound : IDORVSoundPlayer {
    // The players that exist now, oldest first. The constructor adds and the destructor removes,
    // so the size shows whether the host has deleted a player. The pointers don't own anything.
    static std::vector<FakeSound*>& live()
    {
        static std::vector<FakeSound*> all;
        return all;
    }
    // Counts constructions and does not go down on deletion, so it tells a newly made player from
    // a reused one. Returned by reference so that a fixture can reset it.
    static int& made()
    {
        static int n = 0;
        return n;
    }
    FakeSound()
    {
        live().push_back(this);
        ++made();
    }
    ~FakeSound() override { live().erase(std::find(live().begin(), live().end(), this)); }
    // Records the name and reports success without touching the disk, so the paths in these tests
    // need not exist.
    int open(const Path& f) override
    {
        file = f.asStringForLogging();
        return 0;
    }
    void play() override
    {
        ++plays;
        set(PLAYING);
    }
    void pause() override { set(PAUSED); }
    void stop() override { set(STOPPED); }
    long long position() const override { return at; }
    long long duration() const override { return length; }
    void setStateListener(std::function<void(State)> l) override { listener = std::move(l); }
    // Every state change goes through here, and tests call it directly to play the part of a sound
    // that ends by itself. The state is stored before the listener runs, so a listener that looks
    // at the player sees the new one. Without a listener the call is skipped, as calling an empty
    // std::function throws.
    void set(State s)
    {
        state = s;
        if (listener)
            listener(s);
    }
    std::string file;
    int plays = 0;
    // Tests set the position by hand; it does not advance during playback. Against the length of
    // 1000 it decides whether a pause counts as the end.
    long long at = 0;
    long long length = 1000;
    State state = STOPPED;
    std::function<void(State)> listener;
};

// Replaces the sound players with FakeSound, so playing, pausing and completion can be checked
// without audio output or waiting.
class DORVQtHostSounds : public DORVQtHost {
protected:
    void SetUp() override
    {
        DORVQtHost::SetUp();
        // The counter is static and keeps its value from earlier tests in the same process.
        FakeSound::made() = 0;
        setDORVSoundPlayerFactory([]() -> IDORVSoundPlayer* { return new FakeSound(); });
        // The scene is ready: media events reach the page at once.
        ASSERT_TRUE(host->processURL("dorv://dorvready/?apilevel=18"));
        // Drops whatever scripts the ready call caused, so completed() sees just what the test
        // itself sets off.
        host->scripts.clear();
    }
    void TearDown() override
    {
        // The factory is global and outlives the fixture; left in place, it would hand FakeSounds
        // to later tests that want the platform's player.
        setDORVSoundPlayerFactory(nullptr);
        DORVQtHost::TearDown();
    }
    // The second argument is the sound as named, the third the path that the player opens.
    void play(const std::string& id) { host->playSound(id, PathOrURL("ding.mp3"), Path::fromUTF8("/s/ding.mp3")); }
    // Looks for the exact script among those recorded, so a test that repeats the check has to
    // clear host->scripts in between.
    bool completed(const std::string& id)
    {
        return host->sawScript("dorv.Events.callMediaEvent(\"" + id + "\",dorv.Events.Media.ONSOUNDPLAYBACKCOMPLETE);");
    }
};

TEST_F(DORVQtHostSounds, OnePlayerPerSoundAndStopWithoutPauseDeletesIt)
{
    play("ding");
    play("ding");
    ASSERT_EQ(FakeSound::live().size(), 1u);
    EXPECT_EQ(FakeSound::live()[0]->plays, 2);
    EXPECT_EQ(FakeSound::live()[0]->file, "/s/ding.mp3");
    play("dong");
    EXPECT_EQ(host->getSoundCount(), 2u);

    // With the last argument false the player is deleted instead of paused; "dong" keeps its own.
    host->stopSound("ding", PathOrURL("ding.mp3"), Path(), false);
    EXPECT_EQ(host->getSoundCount(), 1u);
    EXPECT_EQ(FakeSound::live().size(), 1u);
    EXPECT_FALSE(completed("ding"));  // a deleted player reports nothing
    play("ding");
    // Three constructions: "ding", "dong", and "ding" again after its deletion. Reusing the old
    // player would have left the count at 2.
    EXPECT_EQ(FakeSound::made(), 3);
    // Unknown ids are ignored.
    host->stopSound("none", PathOrURL("x"), Path(), true);
    host->stopSound("none", PathOrURL("x"), Path(), false);
    EXPECT_EQ(host->getSoundCount(), 2u);
}

// A pause within 10 of the end counts as the end. With length 1000, position 990 leaves 10 and
// completes the sound, while 989 leaves 11 and merely pauses it.
TEST_F(DORVQtHostSounds, PauseNearTheEndCompletesTheSoundAndElsewhereOnlyPauses)
{
    struct Case {
        long long position;
        bool completes;
    } cases[] = {{995, true}, {990, true}, {989, false}, {500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // The player "s" lives on through the cases, and a completion script left from the
        // previous case would make completed() true for the next one.
        host->scripts.clear();
        play("s");
        // The cast holds because the fixture's factory makes nothing but FakeSounds.
        FakeSound* sound = static_cast<FakeSound*>(host->getSoundPlayer("s"));
        ASSERT_NE(sound, nullptr);
        // Set after play() and before stopSound(), which compares the position with the duration.
        sound->at = c.position;
        host->stopSound("s", PathOrURL("s.mp3"), Path(), true);
        EXPECT_EQ(sound->state, c.completes ? IDORVSoundPlayer::STOPPED : IDORVSoundPlayer::PAUSED);
        EXPECT_EQ(completed("s"), c.completes);
        EXPECT_EQ(host->getSoundCount(), 1u);  // paused or stopped, the player stays
    }
    // A sound that plays to its end reports completion too.
    host->scripts.clear();
    FakeSound* sound = static_cast<FakeSound*>(host->getSoundPlayer("s"));
    // The last case left the sound paused at 500. Going to STOPPED without stopSound() must report
    // completion through the listener alone.
    sound->set(IDORVSoundPlayer::STOPPED);
    EXPECT_TRUE(completed("s"));
}

TEST_F(DORVQtHost, WithoutAMediaServiceSoundsCompleteWithoutOutput)
{
    std::unique_ptr<IDORVSoundPlayer> player(createDORVSoundPlayer());
    ASSERT_NE(player, nullptr);
    // Opening succeeds even though the file was never written; a real player reports the failure
    // later, as a state change.
    EXPECT_EQ(player->open(Path::fromUTF8((folder + "/none.wav").c_str())), 0);
    std::vector<IDORVSoundPlayer::State> states;
    // Installed before play(), or a player that stops at once could do so unnoticed.
    player->setStateListener([&](IDORVSoundPlayer::State s) { states.push_back(s); });
    player->play();
    // Either a real player (which fails on the missing file and stops) or the silent one.
    EXPECT_TRUE(waitFor([&] { return !states.empty() && states.back() == IDORVSoundPlayer::STOPPED; }, 3000) ||
                player->duration() == 0);
}

// The application's callback.
struct Callback : IDORVInterpreterCallback {
    // The answer given to the host. True means that the application took the request, so the host
    // does nothing more; false makes the host fall back to the desktop opener or the pictures
    // folder. The calls are recorded either way.
    bool handle = true;
    std::vector<std::string> websites, videos;
    int screenshots = 0;
    bool openWebsite(const stlcompat::String& url, bool external) override
    {
        websites.push_back(std::string(url.c_str()) + (external ? " external" : ""));
        return handle;
    }
    bool playVideo(const PathOrURL& video) override
    {
        videos.push_back(video.asStringForLogging());
        return handle;
    }
    bool shareScreenshot(ByteBuffer*, bool) override
    {
        ++screenshots;
        return handle;
    }
};

TEST_F(DORVQtHost, ACallbackThatHandlesLinksKeepsTheDesktopOpenerOut)
{
    Callback callback;
    host->registerCallback(&callback);
    host->openWebsite("id", "https://example.org/a", true);
    host->playVideo("id", PathOrURL("https://example.org/v.mp4"));
    EXPECT_EQ(callback.websites, std::vector<std::string>{"https://example.org/a external"});
    EXPECT_EQ(callback.videos, std::vector<std::string>{"https://example.org/v.mp4"});
    EXPECT_TRUE(opener->opened.empty());

    // The callback stays registered but now declines, so the link goes on to the desktop opener.
    callback.handle = false;
    host->openWebsite("id", "https://example.org/b");
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].toString().toStdString(), "https://example.org/b");
}

TEST_F(DORVQtHost, TheDesktopOpenerGetsOnlyWebLinksAndTheScenesOwnMedia)
{
    qthosttest::LogLines log;
    // The script and the desktop entry really exist in the scene folder, so they are refused for
    // what they are and not for being absent. The clip outside has the same name as the scene's,
    // which leaves the folder as the difference.
    writeFile(folder + "/clip.mp4", "x");
    writeFile(folder + "/run.sh", "#!/bin/sh\n");
    writeFile(folder + "/app.desktop", "[Desktop Entry]\n");
    testsupport::ScratchDir other("trelvo-dorv-qt-outside");
    writeFile(other.path + "/clip.mp4", "x");

    struct Case {
        std::string target;
        bool opens;
    } links[] = {{"https://example.org/x?y=1", true},
                 {"http://example.org/", true},
                 {"mailto:someone@example.org", true},
                 {"tel:+123", true},
                 {"sms:+123", true},
                 {"file:///bin/sh", false},
                 {"file://" + folder + "/run.sh", false},
                 {"file://" + folder + "/app.desktop", false},
                 {"file://" + folder + "/clip.mp4", true},
                 {"file://" + folder + "/../clip.mp4", false},
                 {"javascript:alert(1)", false},
                 {"smb://host/share", false},
                 {"ftp://example.org/x", false},
                 {"/bin/sh", false}};
    for (const Case& c : links) {
        SCOPED_TRACE(c.target);
        // Emptied for each link, so the count below belongs to this link alone.
        opener->opened.clear();
        host->openWebsite("id", c.target);
        EXPECT_EQ(opener->opened.size(), c.opens ? 1u : 0u);
    }
    EXPECT_TRUE(log.contains("Not opening website javascript:alert(1)"));

    // Local videos must exist, lie in the scene folder and be media: gone.mp4 fails the first
    // rule, the outside clip the second, run.sh the third. A web address is passed on without a
    // look at the disk.
    struct Video {
        PathOrURL video;
        bool opens;
    } videos[] = {{PathOrURL(Path::fromUTF8((folder + "/clip.mp4").c_str())), true},
                  {PathOrURL(Path::fromUTF8((other.path + "/clip.mp4").c_str())), false},
                  {PathOrURL(Path::fromUTF8((folder + "/run.sh").c_str())), false},
                  {PathOrURL(Path::fromUTF8((folder + "/gone.mp4").c_str())), false},
                  {PathOrURL("https://example.org/v.mp4"), true},
                  {PathOrURL("file:///etc/passwd"), false}};
    for (const Video& v : videos) {
        SCOPED_TRACE(v.video.asStringForLogging());
        opener->opened.clear();
        host->playVideo("id", v.video);
        EXPECT_EQ(opener->opened.size(), v.opens ? 1u : 0u);
        if (!v.opens) {
            EXPECT_TRUE(log.has(std::string("Failed to play video from ") + v.video.asStringForLogging() +
                                " (resource not existing?)"));
        }
    }
}

TEST_F(DORVQtHost, ScreenshotsGoToThePicturesFolderUnlessTheCallbackTakesThem)
{
    testsupport::ScratchDir home("trelvo-dorv-qt-home");
    const char* oldHome = getenv("HOME");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.path.c_str(), 1);
    // A user-dirs file in the real configuration folder could point the pictures folder away from
    // the temporary home.
    setenv("XDG_CONFIG_HOME", (home.path + "/config").c_str(), 1);
    qthosttest::LogLines log;

    unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xD9};
    ByteBuffer jpeg(bytes, 4);
    Callback callback;
    host->registerCallback(&callback);
    host->shareScreenshot(&jpeg, false);
    EXPECT_EQ(callback.screenshots, 1);
    // When the callback takes the picture, the host does not even create the folder.
    EXPECT_FALSE(QDir(QString::fromStdString(home.path + "/Pictures")).exists());

    callback.handle = false;
    host->shareScreenshot(&jpeg, true);
    const QStringList files = QDir(QString::fromStdString(home.path + "/Pictures")).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const std::string name = files[0].toStdString();
    EXPECT_TRUE(std::regex_match(name, std::regex("screenshot-\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.jpg"))) << name;
    EXPECT_EQ(QFileInfo(files.isEmpty() ? QString() : QString::fromStdString(home.path + "/Pictures/" + name)).size(), 4);
    EXPECT_TRUE(log.has("Wrote screenshot to '" + home.path + "/Pictures/" + name + "'"));

    // No picture: no file.
    host->registerCallback(nullptr);
    // Removes the earlier screenshot with its folder, so a file found below could come only from
    // the call without a picture. Listing a folder that doesn't exist gives an empty list too.
    QDir(QString::fromStdString(home.path + "/Pictures")).removeRecursively();
    host->shareScreenshot(nullptr, false);
    EXPECT_TRUE(QDir(QString::fromStdString(home.path + "/Pictures")).entryList(QDir::Files).isEmpty());

    // The environment belongs to the whole process, so later tests would otherwise run with a home
    // that is gone.
    setenv("HOME", savedHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(DORVQtHost, PlatformGapsOnlyLogAndLoadChannelDoesNothing)
{
    qthosttest::LogLines log;
    host->textToSpeech("hello");
    EXPECT_EQ(host->loadPOIGeometryForAnnotatedGeometriesGroup(nullptr), nullptr);
    host->createCalendarEvent(0, 1, "t", "l", "d");
    host->loadChannel(7);
    EXPECT_TRUE(log.has("Text-to-speech not implemented on this platform"));
    EXPECT_TRUE(log.has("POI annotations not available on Windows/Mac"));
    EXPECT_TRUE(log.has("createCalendarEvent not available on this platform"));
}

// Uses the base fixture, because DORVQtHost already initializes the host in SetUp.
TEST_F(QtHostTest, BeforeInitializeLoadingDoesNothingAndTheFactoryMakesAHost)
{
    EXPECT_FALSE(host->loadDORVFile(Path::fromUTF8("/nowhere/index.xml")));
    EXPECT_FALSE(host->processURL("dorv://dorvready/"));
    // Starts out non-empty, so finding it empty afterwards proves that the failed call cleared it.
    Path unpacked = Path::fromUTF8("x");
    EXPECT_FALSE(host->loadDORVZip(PathOrURL(Path::fromUTF8("/nowhere/scene.zip")), &unpacked));
    EXPECT_TRUE(unpacked.empty());
    host->update();
    host->loadFinished();

    std::unique_ptr<IDORVInterpreter> made(CreateDORVInterpreterQT(scene.get(), nullptr));
    ASSERT_NE(made, nullptr);
    // The factory returns the plain interface; signed zip support is reached by a dynamic_cast,
    // which gives null if the object lacks it.
    EXPECT_NE(dynamic_cast<IDORVInterpreterWithSignedZipSupport*>(made.get()), nullptr);
}

}  // namespace
}  // namespace trelvo
