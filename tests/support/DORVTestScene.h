#ifndef TRELVO_TESTS_SUPPORT_DORVTESTSCENE_H
#define TRELVO_TESTS_SUPPORT_DORVTESTSCENE_H

// A small DORV scene folder for the interpreter hosts: the results document,
// an index page, a script library written for the tests in dorv.js's call
// shapes (queued "dorv://" calls flushed on "dorv://requestspending", the
// event and callback entry points recording into dorv.events), a textured
// MD2 square (side 400 mm, facing the camera) and its white image. The page
// announces itself and adds the square "walker" in coordinate system 1; a
// touch on it asks to move it 600 mm along x. The helpers at the end say where
// the square shows in a frame and check its pixels there.

#include "tests/Rendering/GeometryFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvo {
namespace testsupport {

// The calls the page queues as it loads, in order.
inline const char* dorvTestSceneReadyCall() { return "dorv://dorvready/?apilevel=18"; }
inline const char* dorvTestSceneAddCall()
{
    return "dorv://scene/addobject/?id=walker&type=3d&model=walker.md2&scalex=1&scaley=1&scalez=1"
           "&coordinatesystemid=1";
}
// The call the page makes when the square was touched.
inline const char* dorvTestSceneMoveCall() { return "dorv://object/settranslation/?id=walker&transx=600"; }

inline void writeDORVTestScene(const std::string& folder)
{
    geomtest::writeText(folder + "/walker.md2",
                        geomtest::md2Bytes(200.0f, {"stand01", "stand02", "run01", "run02"}));
    geomtest::writeSolidImage(folder + "/walker.png", geomtest::RGBA{255, 255, 255, 255});
    geomtest::writeText(folder + "/index.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<Results><Dorv>index.html</Dorv></Results>");
    geomtest::writeText(
        folder + "/dorv.js",
        "var dorv = { calls: [], events: [],\n"
        "  queue: function(u) { this.calls.push(u); location = 'dorv://requestspending'; },\n"
        "  flush: function() { var t = this.calls.join(';'); this.calls = []; return t; } };\n"
        "dorv.Events = {\n"
        "  Object: { ONLOAD: 'ONLOAD', ONREADY: 'ONREADY', ONTOUCHSTARTED: 'ONTOUCHSTARTED',\n"
        "            ONTOUCHENDED: 'ONTOUCHENDED' },\n"
        "  Scene: { ONREADY: 'ONREADY', ONTRACKING: 'ONTRACKING', ONLOCATIONUPDATE: 'ONLOCATIONUPDATE' },\n"
        "  Media: { ONCLOSED: 'ONCLOSED', ONSOUNDPLAYBACKCOMPLETE: 'ONSOUNDPLAYBACKCOMPLETE',\n"
        "           WEBSITE_CLOSED: 0, VIDEO_CLOSED: 1, SOUND_COMPLETE: 2, CALENDAREVENT_DONE: 3 },\n"
        "  callObjectEvent: function(id, e, a) {\n"
        "    dorv.events.push(id + ':' + e);\n"
        "    if (id == 'walker' && e == 'ONTOUCHENDED') dorv.queue(\"" +
            std::string(dorvTestSceneMoveCall()) +
            "\");\n"
            "  },\n"
            "  callSceneEvent: function(e, a) { dorv.events.push('scene:' + e); },\n"
            "  callMediaEvent: function(id, e) { dorv.events.push('media:' + id + ':' + e); },\n"
            "  callGlobalMediaEvent: function(e, id) {} };\n"
            "dorv.CallbackInterface = { callCallbackFunction: function(id, v) { dorv.events.push('callback:' + id); } };\n"
            "dorv.Debug = { error: function(t) { dorv.events.push('error:' + t); }, log: function(t) {} };\n"
            "dorv.Vector2D = dorv.Vector3D = dorv.Rotation = dorv.LLA = dorv.TrackingValues =\n"
            "  dorv.MovieTextureStatus = dorv.Image = dorv.VisualSearchResult = function() {};\n");
    geomtest::writeText(folder + "/index.html", std::string("<!DOCTYPE html><html><head><script src=\"dorv.js\"></script>"
                                                            "<script>\n"
                                                            "dorv.queue(\"") +
                                                    dorvTestSceneReadyCall() +
                                                    "\");\n"
                                                    "dorv.queue(\"" +
                                                    dorvTestSceneAddCall() +
                                                    "\");\n"
                                                    "</script></head><body></body></html>\n");
}

// Where the square shows in a 64 x 48 frame: a camera of focal length
// 'focal' pixels (principal point in the middle) looking at its face from
// 'distance' millimetres, the square's centre transX millimetres to the right.
struct DORVSquareOnScreen {
    double left, top, right, bottom;
};
inline DORVSquareOnScreen dorvTestSceneSquareOnScreen(double focal, double distance, double transX)
{
    const double cx = 32.0, cy = 24.0, half = 200.0;
    return {cx + focal * (transX - half) / distance, cy - focal * half / distance,
            cx + focal * (transX + half) / distance, cy + focal * half / distance};
}

// Pixels of a 64 x 48 picture (RGB first, top row first) inside the square are
// its white texture, those around it the see-through blue; points off the
// frame are skipped.
inline void expectDORVTestSceneSquare(const unsigned char* pixels, int stride, int channels,
                                      const DORVSquareOnScreen& square)
{
    auto at = [&](double x, double y) -> const unsigned char* {
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        if (ix < 0 || iy < 0 || ix >= 64 || iy >= 48)
            return nullptr;
        return pixels + iy * stride + channels * ix;
    };
    const double inset = 3, midX = (square.left + square.right) / 2, midY = (square.top + square.bottom) / 2;
    const double inside[][2] = {{midX, midY},
                                {square.left + inset, square.top + inset},
                                {square.right - inset, square.bottom - inset},
                                {square.left + inset, square.bottom - inset},
                                {square.right - inset, square.top + inset}};
    const double outside[][2] = {{square.left - inset, midY},
                                 {square.right + inset, midY},
                                 {midX, square.top - inset},
                                 {midX, square.bottom + inset}};
    int checked = 0;
    for (const auto& p : inside)
        if (const unsigned char* q = at(p[0], p[1])) {
            ++checked;
            EXPECT_TRUE(q[0] > 200 && q[1] > 200 && q[2] > 200)
                << "square at (" << p[0] << ", " << p[1] << "): " << int(q[0]) << " " << int(q[1]) << " " << int(q[2]);
        }
    for (const auto& p : outside)
        if (const unsigned char* q = at(p[0], p[1])) {
            EXPECT_TRUE(q[0] < 40 && q[1] < 40 && q[2] > 200)
                << "background at (" << p[0] << ", " << p[1] << "): " << int(q[0]) << " " << int(q[1]) << " "
                << int(q[2]);
        }
    EXPECT_GT(checked, 0);
}

}  // namespace testsupport
}  // namespace trelvo

#endif
