/*
 * Feeds literal texts to the parsers and formatters between native values and the script side's
 * URLs, JSON and constructor calls, and compares what comes out. Parsing goes through a parameter
 * map or a JSON text into output arguments that the caller has preset, so the tests can tell a
 * value that was written from one left alone. Formatting runs the other way and is compared
 * character by character, which pins key order, rounding and escaping. The tests are independent
 * except for the process-wide locale, which one of them changes and puts back.
 */
#include "World/DORV/DORVValueTexts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace trelvo;
using namespace trelvo::dorv;

TEST(DORVValueTexts, CallParametersLowerKeysDecodeValuesAndSkipOddPieces)
{
    // The key "ID" is stored as "id", and both "%20" and "+" in values become a space.
    ParameterMap m = parseCallParameters("dorv://object/settranslation/?ID=a%20b&trans=1+2");
    ASSERT_EQ(2u, m.size());
    EXPECT_EQ("a b", m["id"]);
    EXPECT_EQ("1 2", m["trans"]);
    EXPECT_TRUE(parseCallParameters("dorv://x/y").empty());
    // Empty pieces between the "&" signs add no entry, so x is alone in the map.
    m = parseCallParameters("?&&x=1&");
    ASSERT_EQ(1u, m.size());
    EXPECT_EQ("1", m["x"]);
    // "k=" keeps its key with an empty value, and the doubled "=" in "a==b" acts as one separator.
    // "c=d=e" has one part too many and is dropped. "%zz" is not valid hexadecimal and stays as
    // written.
    m = parseCallParameters("?k=&a==b&c=d=e&=v&p=%zz");
    EXPECT_EQ(1u, m.count("k"));
    EXPECT_EQ("", m["k"]);
    EXPECT_EQ("b", m["a"]);
    EXPECT_EQ(0u, m.count("c"));
    EXPECT_EQ("%zz", m["p"]);
}

TEST(DORVValueTexts, CameraTypesByNameAndObsoleteNumber)
{
    struct Case {
        // Obsolete numbers are translated rather than cast: 6 gives 2 and 2 gives 4, while 7 has
        // no counterpart and fails. Blanks around the text are ignored. Failing rows expect 0, the
        // value preset below.
        const char* text;
        bool ok;
        int value;
    } cases[] = {{" 6 ", true, 2}, {"ECT_ALL", true, 255}, {"2", true, 4}, {"7", false, 0},
                 {"", false, 0},  {"ECT_BOGUS", false, 0}, {"ECT_TRACKING", true, 1}};
    for (const Case& c : cases) {
        ECAMERA_TYPE type = static_cast<ECAMERA_TYPE>(0);  // left alone on failure
        EXPECT_EQ(c.ok, parseCameraType(c.text, type)) << c.text;
        EXPECT_EQ(c.value, static_cast<int>(type)) << c.text;
    }
}

TEST(DORVValueTexts, VectorParametersStopOrKeepAsDocumented)
{
    ParameterMap m;
    // With px missing and py not a number the call fails, and x and z keep their 7 and 9.
    m["py"] = "abc";
    float x = 7, y = 8, z = 9;
    EXPECT_FALSE(parseVector3Parameters(m, "p", x, y, z));
    EXPECT_EQ(7, x);
    EXPECT_EQ(9, z);
    m.clear();
    // Reading stops at the missing transy: x has already become 1.5, but z stays 0 although transz
    // is present. A caller that gets false may therefore hold a partly updated vector.
    m["transx"] = "1.5";
    m["transz"] = "3";
    x = y = z = 0;
    EXPECT_FALSE(readVector3FromMap(m, "trans", x, y, z));
    EXPECT_EQ(1.5f, x);
    EXPECT_EQ(0, z);
    m["q1"] = "0";
    m["q2"] = "0";
    m["q3"] = "0";
    m["q4"] = "1";
    float q[4];
    EXPECT_TRUE(parseQuaternionParameters(m, q[0], q[1], q[2], q[3]));
    EXPECT_EQ(1, q[3]);
}

TEST(DORVValueTexts, JSONVectorsAreCompactSortedRealsWhateverTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied before the next setlocale call, which may overwrite the string the pointer refers to.
    std::string saved = old ? old : "C";
    // The German locale writes a decimal comma, which would break the JSON. Where it is not
    // installed, the texts are still compared under the current locale.
    bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ("{\"x\":1.0,\"y\":2.0}", toJSON(makeVectorJSON(Vector2d(1, 2))));
    // Arguments come as latitude, longitude, altitude and accuracy, but the members are written in
    // alphabetical order of their keys.
    EXPECT_EQ("{\"acc\":4.0,\"alt\":3.0,\"lat\":1.5,\"lng\":2.0}", toJSON(makeVectorJSON(1.5, 2.0, 3.0, 4.0)));
    EXPECT_EQ("{\"q1\":0.0,\"q2\":0.0,\"q3\":0.0,\"q4\":1.0}", toJSON(makeVectorJSON(Vector4d(0, 0, 0, 1))));
    if (german) {
        // Writing JSON must leave the caller's locale as it was.
        EXPECT_STREQ("de_DE.UTF-8", std::setlocale(LC_NUMERIC, nullptr));
    }
    std::setlocale(LC_NUMERIC, saved.c_str());

    Json::Value xyzw(Json::objectValue), q(Json::objectValue);
    xyzw["x"] = 0; xyzw["y"] = 0; xyzw["z"] = 0; xyzw["w"] = 1;
    q["q1"] = 0; q["q2"] = 0; q["q3"] = 0; q["q4"] = 1;
    Vector4d a = vector4dFromJSON(xyzw), b = vector4dFromJSON(q);
    EXPECT_EQ(a.w, b.w);
    // An array is not read as a vector: the result has w = 1 and x = 0 instead of the 4 and 1
    // stored in it.
    Json::Value array(Json::arrayValue);
    array.append(1); array.append(2); array.append(3); array.append(4);
    Vector4d c = vector4dFromJSON(array);
    EXPECT_EQ(1, c.w);
    EXPECT_EQ(0, c.x);
}

TEST(DORVValueTexts, ScriptValueTexts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is written as 0, so the script never receives a "nan" token that it could not evaluate.
    EXPECT_EQ("new dorv.Vector3D(1,0,-2.5)", formatVector3D(Vector3d(1, nan, -2.5f)));
    EXPECT_EQ("new dorv.Vector2D(0.333333,0)", formatVector2D(Vector2d(1.0f / 3.0f, nan)));
    EXPECT_EQ("new dorv.Rotation(0,0,0,1)", formatRotation(Rotation()));
    // The same latitude gets six decimals here and five in the next call, where altitude and
    // accuracy are larger.
    EXPECT_EQ("new dorv.LLA(48.123457,11.5,0,5)", formatLLA(48.1234567, 11.5, 0, 5));
    EXPECT_EQ("new dorv.LLA(48.12346,11.5,520,50)", formatLLA(48.1234567, 11.5, 520, 50));
    EXPECT_EQ("new dorv.MovieTextureStatus(1,12.346)", formatMovieTextureStatus(1, 12.3456f));
}

TEST(DORVValueTexts, CameraJSONUpdatesOnlyWellFormedMembers)
{
    Camera camera;
    camera.resolution = Vector2di(320, 240);
    // The resolution lacks y, so it is ignored as a whole and x stays 320. The call still succeeds
    // because the document itself is a valid object.
    EXPECT_TRUE(parseCamera("{\"facing\":\"FACE_FRONT\",\"resolution\":{\"x\":640}}", camera));
    EXPECT_EQ(2, camera.facing);
    EXPECT_EQ(320, camera.resolution.x);
    // An unknown facing name leaves the earlier 2 in place without failing the call or blocking
    // index and fps.
    EXPECT_TRUE(parseCamera("{\"index\":3,\"fps\":{\"x\":15,\"y\":30},\"facing\":\"SIDEWAYS\"}", camera));
    EXPECT_EQ(3, camera.index);
    EXPECT_EQ(30, camera.fps.y);
    EXPECT_EQ(2, camera.facing);
    EXPECT_FALSE(parseCamera("[1]", camera));
    EXPECT_FALSE(parseCamera("{nope", camera));
    const std::string json = cameraToJSON(camera);
    EXPECT_NE(std::string::npos, json.find("\"index\":3"));
    EXPECT_NE(std::string::npos, json.find("\"resolution\":{\"x\":320,\"y\":240}"));
}

TEST(DORVValueTexts, CustomAnimationKeyFrames)
{
    CustomAnimation animation;
    EXPECT_TRUE(parseCustomAnimation("{\"keyframes\":[{\"index\":4,\"rotation\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1},"
                                     "\"translation\":{\"x\":1,\"y\":2,\"z\":3},\"scale\":{\"x\":1,\"y\":1,\"z\":1}},"
                                     "{\"index\":9}]}",
                                     animation));
    ASSERT_EQ(2u, animation.keyframes.size());
    EXPECT_EQ(4, animation.keyframes[0].index);
    EXPECT_EQ(3, animation.keyframes[0].translation.z);
    // The second key frame has no rotation, translation or scale. It still gets an entry, but with
    // index 4 instead of its own 9 and with a scale of 0.
    EXPECT_EQ(4, animation.keyframes[1].index);
    EXPECT_EQ(0, animation.keyframes[1].scale.x);
    // A failed parse keeps the key frames read before, which is why index 4 can still be found
    // below.
    EXPECT_FALSE(parseCustomAnimation("{\"frames\":[]}", animation));
    EXPECT_FALSE(parseCustomAnimation("{", animation));
    EXPECT_NE(std::string::npos, toJSON(customAnimationToJSON(animation)).find("\"index\":4"));
}

TEST(DORVValueTexts, TrackingValuesText)
{
    TrackingValues v;
    v.translation = Vector3d(0.1f, 0, 0);
    v.quality = 1;
    v.coordinateSystemID = 2;
    v.cosName = "COS2";
    v.state = static_cast<ETRACKING_STATE>(2);
    v.sensor = "BarcodeSensorSource";
    v.additionalValues = "QR_CODE::a\"b";
    // The float 0.1 is printed with the digits of its double value. After the translation come the
    // default rotation 0,0,0,1, quality 1 and coordinate system 2. "QR_CODE" before the "::"
    // selects the sensor constant, and the rest becomes the quoted text with its quotation mark
    // escaped.
    EXPECT_EQ("new dorv.TrackingValues(0.1000000014901161,0,0,0,0,0,1,1,2,dorv.Tracking.BARCODE_QR,"
              "dorv.Tracking.STATE_TRACKING,\"a\\\"b\",\"COS2\")",
              formatTrackingValues(v));
    // For a GPS sensor the location takes the place of the additional text, even though
    // additionalValues is still set. State 0 has no script constant here and becomes the quoted
    // word "unknown".
    v.sensor = "GPSCompassSensorSource";
    v.state = static_cast<ETRACKING_STATE>(0);
    v.llaCoordinate = LLACoordinate(48.1234567, 11.5, 0, 5);
    EXPECT_EQ("new dorv.TrackingValues(0.1000000014901161,0,0,0,0,0,1,1,2,dorv.Tracking.GPS,\"unknown\","
              "new dorv.LLA(48.123457,11.5,0,5),\"COS2\")",
              formatTrackingValues(v));
}
