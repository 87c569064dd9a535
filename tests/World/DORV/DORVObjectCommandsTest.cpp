// "dorv://object/" commands on real geometries and lights of the engine renderer.
#include "tests/World/DORV/DORVSceneFixture.h"

#include "Common/Text/StringUtils.h"

#include <trelvo/ILight.h>

namespace trelvo {
namespace {

using dorvtest::DORVSceneTest;

class DORVObjectCommands : public DORVSceneTest {
protected:
    // A failed ASSERT here makes googletest skip the test body, so the tests may use geometry
    // without checking it for null.
    void SetUp() override
    {
        DORVSceneTest::SetUp();
        // Translation 1, 2, 3 and unit scale are the baseline that later expectations count on,
        // such as y still being 2 after a call that moves x.
        ASSERT_TRUE(call("dorv://scene/addobject/?id=w&type=3d&model=walker.md2&transx=1&transy=2&transz=3&scalex=1&scaley=1&scalez=1"));
        ASSERT_TRUE(object("w") && object("w")->geometry);
        geometry = object("w")->geometry;
        // Drops the scripts that loading the model may have sent, so the tests start with none.
        host.scripts.clear();
    }
    // Builds a PNG data URI ready to stand as a query value: write the image, read its bytes back,
    // base64, then URL encoding, which keeps '+', '/' and '=' from being misread in the query. The
    // file red.png stays in the scene folder, and the texture test later loads it by name.
    std::string dataURI()
    {
        geomtest::writeSolidImage(folder + "/red.png", geomtest::RGBA{255, 0, 0, 255});
        std::string b64;
        common::base64Encode(geomtest::readFile(folder + "/red.png"), b64);
        std::string clean;
        // Line breaks are left out so the payload is one unbroken run of base64.
        for (char c : b64)
            if (c != '\n')
                clean += c;
        return common::urlEncode("data:image/png;base64," + clean);
    }
    // Borrowed from the object "w", not owned here. After setmodel it no longer stands for the
    // object's geometry.
    IGeometry* geometry = nullptr;
};

TEST_F(DORVObjectCommands, TranslationRotationAndScaleKeepWhatTheCallLeavesOut)
{
    // With just transx given, y and z must keep the 2 and 3 from SetUp.
    ASSERT_TRUE(call("dorv://object/settranslation/?id=w&transx=10"));
    EXPECT_EQ(geometry->getTranslation().x, 10.0f);
    EXPECT_EQ(geometry->getTranslation().y, 2.0f);
    EXPECT_EQ(geometry->getTranslation().z, 3.0f);
    // A component that does not scan fails the call and forwards nothing.
    EXPECT_FALSE(call("dorv://object/settranslation/?id=w&transy=abc"));
    EXPECT_EQ(geometry->getTranslation().y, 2.0f);
    ASSERT_TRUE(call("dorv://object/setscale/?id=w&scaley=3"));
    EXPECT_EQ(geometry->getScale().x, 1.0f);
    EXPECT_EQ(geometry->getScale().y, 3.0f);
    // q3 and q4 are the z and w parts: 0.7071068 is both the sine and cosine of 45 degrees, which
    // makes a quarter turn about z.
    ASSERT_TRUE(call("dorv://object/setrotation/?id=w&q1=0&q2=0&q3=0.7071068&q4=0.7071068"));
    EXPECT_NEAR(geometry->getRotation().getQuaternion().z, 0.7071068f, 1e-5f);
    // Rotation has no partial form: without q4 the call fails, unlike translation and scale.
    EXPECT_FALSE(call("dorv://object/setrotation/?id=w&q1=0&q2=0&q3=1"));
}

TEST_F(DORVObjectCommands, FlagWordsAreReadExactlyOrIgnoringCaseAsEachCommandSays)
{
    ASSERT_TRUE(call("dorv://scene/addobject/?id=lamp&type=light"));
    world::TrelvoWorldPOI* lamp = object("lamp");
    ASSERT_TRUE(lamp && lamp->light);
    // Only the exact "false" disables a light.
    ASSERT_TRUE(call("dorv://object/setenabled/?id=lamp&value=False"));
    EXPECT_TRUE(lamp->light->isEnabled());
    ASSERT_TRUE(call("dorv://object/setenabled/?id=lamp&value=false"));
    EXPECT_FALSE(lamp->light->isEnabled());
    // Occluding ignores case; billboard mode wants "true" exactly.
    ASSERT_TRUE(call("dorv://object/setoccluding/?id=w&value=TRUE"));
    EXPECT_TRUE(object("w")->occluding);
    ASSERT_TRUE(call("dorv://object/setbillboardmodeenabled/?id=w&enable=true"));
    EXPECT_TRUE(geometry->isBillboardModeEnabled());
    // The call succeeds but switches the mode off again, because "TRUE" is not the exact word.
    ASSERT_TRUE(call("dorv://object/setbillboardmodeenabled/?id=w&enable=TRUE"));
    EXPECT_FALSE(geometry->isBillboardModeEnabled());
    // Light commands: the type needs the light and an exact word.
    ASSERT_TRUE(call("dorv://object/setlighttype/?id=lamp&value=spot"));
    EXPECT_EQ(lamp->light->getType(), ELIGHT_TYPE_SPOT);
    // Two separate reasons to fail: the capital in "Spot", then an object that has no light.
    EXPECT_FALSE(call("dorv://object/setlighttype/?id=lamp&value=Spot"));
    EXPECT_FALSE(call("dorv://object/setlighttype/?id=w&value=spot"));
    ASSERT_TRUE(call("dorv://object/setdiffusecolor/?id=lamp&diffusecolory=0.5"));
    EXPECT_EQ(lamp->light->getDiffuseColor().y, 0.5f);
}

TEST_F(DORVObjectCommands, RenderOptionIsAnIntegerAndAnIntegralValue)
{
    setGlobalLogLevel(1);
    // Capturing has to start before the calls, because the error lines are read from stderr;
    // GetCapturedStderr() ends it.
    testing::internal::CaptureStderr();
    // The parameter decodes to [3,true]: option number 3, which is ERENDEROPTION_ZWRITE, with true
    // stored as 1.
    ASSERT_TRUE(call("dorv://object/setrenderoption/?id=w&param=%5B3%2Ctrue%5D"));
    EXPECT_EQ(geometry->getRenderOption(ERENDEROPTION_ZWRITE), 1);
    // The object records the option too, under its number as a text key. The lookup works on a
    // temporary copy of the object.
    EXPECT_EQ(world::TrelvoWorldPOI(*object("w")).renderOptions["3"].asInt(), 1);
    ASSERT_TRUE(call("dorv://object/setrenderoption/?id=w&param=[3,0]"));
    EXPECT_EQ(geometry->getRenderOption(ERENDEROPTION_ZWRITE), 0);
    // In turn: too many elements, not an array, a fractional option, a fractional value, and text
    // that is not JSON.
    for (const char* bad : {"[1,2,3]", "{}", "[1.5,1]", "[1,0.5]", "nonsense"})
        EXPECT_FALSE(call(std::string("dorv://object/setrenderoption/?id=w&param=") + common::urlEncode(bad))) << bad;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR: Invalid render option ([1,2,3])"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: Invalid render option (nonsense)"), std::string::npos);
}

TEST_F(DORVObjectCommands, PropertiesOfAnObjectStillLoadingAreStored)
{
    // An object added straight to the services has no geometry yet, which stands for a model still
    // loading.
    world::TrelvoWorldPOI& pending = services.add("pending");
    ASSERT_TRUE(call("dorv://object/setscale/?id=pending&scalex=4&scaley=5&scalez=6"));
    EXPECT_EQ(pending.scale.z, 6.0f);
    // The start cannot happen yet, so it is remembered as a flag on the object.
    ASSERT_TRUE(call("dorv://object/startmovietexture/?id=pending&loop=true"));
    EXPECT_TRUE(pending.movieStartPending);
    // These three need the geometry at once and fail instead of being kept for later.
    EXPECT_FALSE(call("dorv://object/setbillboardmodeenabled/?id=pending&enable=true"));
    EXPECT_FALSE(call("dorv://object/isrendered/?id=pending&callbackid=1"));
    EXPECT_FALSE(call("dorv://object/startanimation/?id=pending&animationname=run"));
}

TEST_F(DORVObjectCommands, ParametersVisibilityAndLimits)
{
    // The key is found again in lower case, while "id", which picks the object, is not stored as a
    // parameter.
    ASSERT_TRUE(call("dorv://object/setparameters/?id=w&Color=red"));
    world::TrelvoWorldPOI* w = object("w");
    ASSERT_TRUE(w);
    EXPECT_EQ(std::string(w->getDORVParameter("color")), "red");
    EXPECT_EQ(std::string(w->getDORVParameter("id")), "");
    // Emptied so the loop below judges just the lines of the next call, which names no radar value
    // and so must not report one.
    services.log.clear();
    ASSERT_TRUE(call("dorv://object/setvisibility/?id=w&liveview=false"));
    EXPECT_FALSE(w->visibleInLiveView);
    for (const std::string& line : services.log)
        EXPECT_EQ(line.find("radar"), std::string::npos) << line;
    ASSERT_TRUE(call("dorv://object/setvisibility/?id=w&radar=true"));
    // The manager hears the radar and map-list wishes of all objects.
    EXPECT_EQ(services.log.back().rfind("radar ", 0), 0u);
    ASSERT_TRUE(call("dorv://object/setmaxdistance/?id=w&value=250"));
    EXPECT_EQ(w->maxDistance, 250u);
    ASSERT_TRUE(call("dorv://object/settitle/?id=w&value=Walker"));
    EXPECT_EQ(std::string(w->getParameter(world::EPOIP_NAME)), "Walker");
    ASSERT_TRUE(call("dorv://object/setshadermaterial/?id=w&value=glow"));
    EXPECT_EQ(services.log.back(), "shaderMaterial w");
    EXPECT_FALSE(call("dorv://object/setshadermaterial/?id=w&value="));
    // setlocation reads doubles: nine digits survive.
    ASSERT_TRUE(call("dorv://object/setlocation/?id=w&lat=48.123456789&lng=11.987654321"));
    EXPECT_DOUBLE_EQ(w->location.latitude, 48.123456789);
    EXPECT_DOUBLE_EQ(w->location.longitude, 11.987654321);
}

TEST_F(DORVObjectCommands, AnimationsAndTheirAnswers)
{
    ASSERT_TRUE(call("dorv://object/getanimationnames/?id=w&callbackid=n"));
    EXPECT_EQ(last(), "dorv.CallbackInterface.callCallbackFunction(\"n\",[\"stand\",\"run\"]);");
    // A query without a callback id has nowhere to send its answer and fails.
    EXPECT_FALSE(call("dorv://object/getanimationnames/?id=w"));
    EXPECT_FALSE(call("dorv://object/getcurrentframe/?id=w"));
    ASSERT_TRUE(call("dorv://object/startanimation/?id=w&animationname=run&loop=true"));
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    // A negative start is raised to 0 with a warning and the call still succeeds. The log is
    // compared whole, so a further line would break the test.
    ASSERT_TRUE(call("dorv://object/startanimationrange/?id=w&startframe=-5&stopframe=20"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "Warning: startAnimationRange called with negative frame index, setting to zero\n");
    EXPECT_FALSE(call("dorv://object/startanimationrange/?id=w&startframe=x&stopframe=20"));
    ASSERT_TRUE(call("dorv://object/setcurrentframe/?id=w&framenumber=2"));
    ASSERT_TRUE(call("dorv://object/getcurrentframe/?id=w&callbackid=f"));
    EXPECT_EQ(last(), "dorv.CallbackInterface.callCallbackFunction(\"f\",2.0);");
    // Two keyframes, at index 0 and 10, that slide the model from x 0 to x 5. The values read back
    // below are printed as floats, 5.0 for 5.
    const std::string animation =
        "{\"keyframes\":[{\"index\":0,\"rotation\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1},\"translation\":{\"x\":0,\"y\":0,"
        "\"z\":0},\"scale\":{\"x\":1,\"y\":1,\"z\":1}},{\"index\":10,\"rotation\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1},"
        "\"translation\":{\"x\":5,\"y\":0,\"z\":0},\"scale\":{\"x\":1,\"y\":1,\"z\":1}}]}";
    ASSERT_TRUE(call("dorv://object/setcustomanimation/?id=w&name=slide&animation=" + common::urlEncode(animation)));
    ASSERT_TRUE(call("dorv://object/getcustomanimation/?id=w&animationname=slide&callbackid=c"));
    EXPECT_NE(last().find("\"index\":10"), std::string::npos) << last();
    EXPECT_NE(last().find("\"translation\":{\"x\":5.0,\"y\":0.0,\"z\":0.0}"), std::string::npos) << last();
    // The value decodes to a lone "{", which is not complete JSON.
    EXPECT_FALSE(call("dorv://object/setcustomanimation/?id=w&name=bad&animation=%7B"));
    ASSERT_TRUE(call("dorv://object/removecustomanimation/?id=w&name=slide"));
    // The first removal took the animation away, so a second one finds nothing and fails.
    EXPECT_FALSE(call("dorv://object/removecustomanimation/?id=w&name=slide"));
    ASSERT_TRUE(call("dorv://object/isrendered/?id=w&callbackid=r"));
    // Either answer passes; what is checked is the form of the reply.
    EXPECT_TRUE(last() == "dorv.CallbackInterface.callCallbackFunction(\"r\",true);" ||
                last() == "dorv.CallbackInterface.callCallbackFunction(\"r\",false);");
}

TEST_F(DORVObjectCommands, TextureFromADataURIIsNamedAfterTheObjectOrTheValue)
{
    ASSERT_TRUE(call("dorv://object/settexture/?id=w&imagedata=" + dataURI()));
    ASSERT_TRUE(call("dorv://object/settexture/?id=w&value=red&imagedata=" + dataURI()));
    // Decodes to a text/plain URI, which is refused because it holds no image.
    EXPECT_FALSE(call("dorv://object/settexture/?id=w&imagedata=data%3Atext%2Fplain%2Cx"));
    EXPECT_EQ(object("w")->geometry, geometry);
    // By URL the object is replaced under its id and keeps its geometry.
    services.log.clear();
    // The file exists because dataURI() wrote it into the scene folder.
    ASSERT_TRUE(call("dorv://object/settexture/?id=w&value=red.png"));
    ASSERT_TRUE(object("w"));
    ASSERT_GE(services.log.size(), 2u);
    EXPECT_EQ(services.log[0], "removeObject w");
    EXPECT_EQ(services.log[1], "addObject w");
    EXPECT_EQ(object("w")->geometry, geometry);
    EXPECT_EQ(object("w")->textureURL, "red.png");
    // One loaded geometry shows that the model was handed over to the new object and not loaded a
    // second time.
    EXPECT_EQ(sdk->getLoadedGeometries().size(), 1u);
}

TEST_F(DORVObjectCommands, NewModelReplacesTheObjectUnderTheSameId)
{
    // The frame names wave01 and wave02 must come out as the single animation "wave", their digits
    // cut off.
    geomtest::writeText(folder + "/other.md2", geomtest::md2Bytes(100.0f, {"wave01", "wave02"}));
    host.scripts.clear();
    ASSERT_TRUE(call("dorv://object/setmodel/?id=w&value=other.md2"));
    world::TrelvoWorldPOI* w = object("w");
    ASSERT_TRUE(w && w->geometry);
    EXPECT_EQ(w->modelURL, "other.md2");
    // The translation from SetUp survives the change of model.
    EXPECT_EQ(w->translation.x, 1.0f);
    // Still one geometry, so the old model was unloaded when the new one took its place.
    EXPECT_EQ(sdk->getLoadedGeometries().size(), 1u);
    ASSERT_TRUE(call("dorv://object/getanimationnames/?id=w&callbackid=n"));
    EXPECT_EQ(last(), "dorv.CallbackInterface.callCallbackFunction(\"n\",[\"wave\"]);");
}

}  // namespace
}  // namespace trelvo
