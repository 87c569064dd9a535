/*
 * Checks the value types of the trelvo library against fixed expectations: coordinates, sensor and
 * tracking records, colour formats, images, byte buffers, cameras and the lists that hold them.
 * The tests share no fixture or global state; each one builds its own objects, so they can run in
 * any order. Many of them walk a local table of cases and stream the inputs, or a case name, into
 * the failure message, so a failing row can be found without a debugger. Besides computed results,
 * the tests fix defaults, enum numbers and copy behaviour, so a change to any of these in the
 * library shows up here.
 */
#include <trelvo/TrelvoTypes.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

using namespace trelvo;
using trelvo::common::ECOLOR_FORMAT;

// The rows show what counts as null: a zero position with no positive accuracy and no timestamp.
// Accuracy 5 or timestamp 3 alone makes the coordinate non-null, while accuracy -1 does not. The
// test for zero is exact, so a latitude of 1e-9 is already a real position.
TEST(LLACoordinate, NullAndEquality) {
    struct Case {
        LLACoordinate c;
        bool isNull;
    } cases[] = {
        {LLACoordinate(), true},
        {LLACoordinate(0, 0, 0, 5), false},
        {LLACoordinate(0, 0, 0, -1), true},
        {LLACoordinate(0, 0, 0, 0, 3), false},
        {LLACoordinate(0, 0, 1, 0), false},
        {LLACoordinate(1e-9, 0, 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.c.isNull(), c.isNull) << c.c.latitude << " " << c.c.altitude << " " << c.c.accuracy;
    }

    // The two points differ in the fifth argument, the timestamp, and that is enough to make them
    // unequal; setting b's timestamp to 1.0 then makes them equal.
    LLACoordinate a(48.1, 11.5, 500, 10, 1.0), b(48.1, 11.5, 500, 10, 2.0);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a == b);
    b.timestamp = 1.0;
    EXPECT_EQ(a, b);
    LLACoordinate c(a);
    EXPECT_EQ(c, a);
    c.setNull();
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(c.timestamp, 0.0);
    c = a;
    EXPECT_EQ(c, a);
}

// The expected 111195.08 m is one degree of arc on a sphere of radius 6371009 m: 6371009 * pi /
// 180. Bearings run clockwise from north and are not negative, so due west is 270 rather than -90.
// Two identical points give distance 0 and bearing 0.
TEST(LLACoordinate, DistanceAndBearing) {
    struct Case {
        LLACoordinate from, to;
        double distance;
        float bearing;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 1, 0, 0}, 111195.08, 90.0f},
        {{0, 0, 0, 0}, {1, 0, 0, 0}, 111195.08, 0.0f},
        {{0, 0, 0, 0}, {0, -1, 0, 0}, 111195.08, 270.0f},
        {{0, 0, 0, 0}, {-1, 0, 0, 0}, 111195.08, 180.0f},
        // Altitude, accuracy and timestamp take no part.
        {{0, 0, 1000, 5, 7}, {0, 1, -50, 1, 9}, 111195.08, 90.0f},
        {{10, 20, 0, 0}, {10, 20, 0, 0}, 0.0, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.from.distanceTo(c.to), c.distance, 0.05) << c.to.latitude << "," << c.to.longitude;
        EXPECT_NEAR(c.from.bearingTo(c.to), c.bearing, 1e-4f) << c.to.latitude << "," << c.to.longitude;
    }
    // Half the circumference between antipodes: pi * R, also where rounding
    // puts the haversine term just above 1.
    const LLACoordinate antipodes[][2] = {
        {{0, 0, 0, 0}, {0, 180, 0, 0}},
        {{82, 0, 0, 0}, {-82, 180, 0, 0}},
        {{-82, 10, 0, 0}, {82, -170, 0, 0}},
    };
    // A haversine term above 1 would put the arcsine outside its domain and give not-a-number,
    // which EXPECT_NEAR reports as a failure. The tolerance is 1 mm on about 20015 km.
    for (const auto& pair : antipodes) {
        EXPECT_NEAR(pair[0].distanceTo(pair[1]), 3.14159265358979 * 6371009.0, 1e-3) << pair[0].latitude;
    }
}

// addOffset takes a bearing in degrees first and a distance in metres second. 1000 m east on the
// equator is 1000 / 111195.08 = 0.008993 degrees of longitude.
TEST(LLACoordinate, AddOffset) {
    const LLACoordinate start(0, 0, 250, 4, 12.5);
    const LLACoordinate east = start.addOffset(90, 1000);
    EXPECT_NEAR(east.latitude, 0.0, 1e-12);
    EXPECT_NEAR(east.longitude, 0.008993, 1e-6);
    // The altitude is dropped (250 becomes 0), while accuracy and timestamp carry over from the
    // start point. Callers that need the height must put it back themselves.
    EXPECT_EQ(east.altitude, 0.0);
    EXPECT_EQ(east.accuracy, 4.0);
    EXPECT_EQ(east.timestamp, 12.5);

    const LLACoordinate north = start.addOffset(0, 111195.08);
    EXPECT_NEAR(north.latitude, 1.0, 1e-6);
    EXPECT_NEAR(north.longitude, 0.0, 1e-12);

    // Longitude wraps into [-180, 180).
    const LLACoordinate nearDateLine(0, 179.999, 0, 0);
    const LLACoordinate wrapped = nearDateLine.addOffset(90, 1000);
    // 179.999 + 0.008993 = 180.007993 lies past the date line, so 360 is subtracted, which leaves
    // -179.992007.
    EXPECT_NEAR(wrapped.longitude, 179.999 + 0.008993 - 360.0, 1e-5);

    // A not-a-number result becomes (0, 0).
    const LLACoordinate bad = LLACoordinate(NAN, 0, 0, 0).addOffset(90, 10);
    // Exact comparison is enough here: not-a-number is unequal to everything, so a leaked one
    // would fail both checks.
    EXPECT_EQ(bad.latitude, 0.0);
    EXPECT_EQ(bad.longitude, 0.0);

    // Round trip: distance and bearing to the offset point.
    const LLACoordinate munich(48.137, 11.575, 0, 0);
    // The point lies away from the equator and off the compass axes, so latitude and longitude
    // both change, and an error in the cosine of the latitude would show. It also ties addOffset
    // to distanceTo and bearingTo, which have to use the same earth radius to agree within 1 mm.
    const LLACoordinate p = munich.addOffset(30, 5000);
    EXPECT_NEAR(munich.distanceTo(p), 5000.0, 1e-3);
    EXPECT_NEAR(munich.bearingTo(p), 30.0f, 1e-3f);
}

// The ordering has to be strict: a reading is not less than itself. Standard sorting algorithms
// rely on this and have undefined behaviour without it.
TEST(SensorReading, OrderByTimestamp) {
    SensorReading a, b;
    EXPECT_EQ(a.timestamp, 0.0);
    EXPECT_EQ(a.accuracy, 0);
    EXPECT_TRUE(a.values.isNull());
    a.timestamp = 1;
    b.timestamp = 2;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
}

// Presence is decided by the timestamp, not by the value. After headingTimestamp is set,
// hasHeading() is true although heading still holds its default of -1, and a timestamp of -1
// counts as absent just as 0 does.
TEST(SensorValues, DefaultsAndPresence) {
    SensorValues v;
    EXPECT_EQ(v.heading, -1.0f);
    EXPECT_FALSE(v.hasHeading());
    EXPECT_FALSE(v.hasGravity());
    EXPECT_FALSE(v.hasAttitude());
    EXPECT_FALSE(v.hasLocation());
    EXPECT_FALSE(v.deviceIsMoving);
    EXPECT_TRUE(v.historicalGyroscopeVector.empty());

    v.headingTimestamp = 0.001;
    EXPECT_TRUE(v.hasHeading());
    v.gravityTimestamp = -1;
    EXPECT_FALSE(v.hasGravity());
    v.attitudeTimestamp = 5;
    EXPECT_TRUE(v.hasAttitude());
    // The position is all zero, but accuracy 3 makes the coordinate non-null, and that is enough
    // for hasLocation().
    v.location = LLACoordinate(0, 0, 0, 3);
    EXPECT_TRUE(v.hasLocation());
}

// Fills the three history vectors and several scalar fields, then checks copy construction,
// assignment and clear() in turn. The order matters: one copy is taken before the source is edited
// and the other after it.
TEST(SensorValues, CopyIsDeepAndClearResets) {
    SensorValues v;
    SensorReading r;
    r.timestamp = 3;
    r.values = Vector3d(1, 2, 3);
    for (int i = 0; i < 5; ++i) v.historicalGyroscopeVector.push_back(r);
    v.historicalAccelerometerVector.push_back(r);
    v.historicalMagnetometerVector.push_back(r);
    v.heading = 90;
    v.headingTimestamp = 1;
    v.gravity = Vector3d(0, -9.81f, 0);
    v.attitude = Rotation(0.1f, 0.2f, 0.3f);
    v.deviceIsMoving = true;

    SensorValues copy(v);
    // Editing the source after the copy shows that the elements are not shared: the copy keeps
    // timestamp 3, whereas the object assigned afterwards sees 99.
    v.historicalGyroscopeVector[0].timestamp = 99;
    EXPECT_EQ(copy.historicalGyroscopeVector.size(), 5u);
    EXPECT_EQ(copy.historicalGyroscopeVector[0].timestamp, 3.0);

    SensorValues assigned;
    assigned = v;
    EXPECT_EQ(assigned.historicalGyroscopeVector[0].timestamp, 99.0);
    EXPECT_EQ(assigned.historicalMagnetometerVector.size(), 1u);

    v.clear();
    // A freshly built object serves as the reference for the cleared attitude, so that check
    // follows the default instead of repeating its matrix.
    const SensorValues d;
    EXPECT_TRUE(v.historicalGyroscopeVector.empty());
    EXPECT_TRUE(v.historicalAccelerometerVector.empty());
    EXPECT_TRUE(v.historicalMagnetometerVector.empty());
    EXPECT_EQ(v.heading, -1.0f);
    EXPECT_FALSE(v.hasHeading());
    EXPECT_TRUE(v.gravity.isNull());
    EXPECT_FALSE(v.deviceIsMoving);
    EXPECT_TRUE(v.attitude.isEqual(d.attitude));
    // An element off the diagonal is 0 in the identity matrix, so this fails if the rotation set
    // earlier survives clear().
    EXPECT_EQ(v.attitude(0, 1), 0.0f);
    // The copies keep their own data.
    EXPECT_EQ(copy.historicalGyroscopeVector.size(), 5u);
}

TEST(TrackingValues, Defaults) {
    const TrackingValues t;
    EXPECT_EQ(t.state, ETS_UNKNOWN);
    EXPECT_TRUE(t.translation.isNull());
    // A first diagonal element of 1 tells an identity rotation from a zero-filled matrix, which
    // would collapse any point it is applied to.
    EXPECT_EQ(t.rotation(0, 0), 1.0f);
    EXPECT_TRUE(t.llaCoordinate.isNull());
    EXPECT_EQ(t.quality, 0.0f);
    EXPECT_EQ(t.coordinateSystemID, 0);
    EXPECT_TRUE(t.cosName.empty());
    EXPECT_TRUE(t.additionalValues.empty());
    EXPECT_TRUE(t.sensor.empty());
}

TEST(TrackingValues, ConstructFromTranslationAndQuaternion) {
    // The arguments are the translation x, y, z, the quaternion x, y, z, w, the quality, the
    // coordinate system ID and its name. With z and w both 0.70710677, which is the sine and
    // cosine of 45 degrees, the quaternion is a 90 degree turn about Z.
    const TrackingValues t(1, 2, 3, 0, 0, 0.70710677f, 0.70710677f, 0.75f, 4, stlcompat::String("COS4"));
    EXPECT_EQ(t.translation, Vector3d(1, 2, 3));
    Rotation expected;
    expected.setFromQuaternion(Vector4d(0, 0, 0.70710677f, 0.70710677f));
    // The comparison is exact, so the constructor must give the same matrix elements as
    // setFromQuaternion, not merely close ones.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(t.rotation.m[i], expected.m[i]);
    EXPECT_EQ(t.quality, 0.75f);
    EXPECT_EQ(t.coordinateSystemID, 4);
    EXPECT_EQ(t.cosName, "COS4");
    EXPECT_EQ(t.state, ETS_UNKNOWN);
    EXPECT_EQ(t.timeElapsed, 0.0);
    EXPECT_EQ(t.trackingTimeMs, 0.0);
    EXPECT_EQ(t.timestampInSeconds, 0.0);

    // Pose inverse: R^T * (-t). Quarter turn about Z maps (-1, -2, -3) to (-2, 1, -3).
    const Vector3d inv = t.getInverseTranslation();
    EXPECT_NEAR(inv.x, -2.0f, 1e-6f);
    EXPECT_NEAR(inv.y, 1.0f, 1e-6f);
    EXPECT_NEAR(inv.z, -3.0f, 1e-6f);
    // Applying the pose to the inverse translation gives the origin.
    const Vector3d origin = t.rotation.rotatePoint(inv) + t.translation;
    // Traced through: the quarter turn maps (x, y) to (-y, x), so (-2, 1, -3) becomes (-1, -2,
    // -3), and adding (1, 2, 3) gives zero.
    EXPECT_NEAR(origin.norm(), 0.0f, 1e-6f);
}

// Copies are made by both constructor and assignment before the source strings change, so a copy
// that shared its text with the source would show the new value.
TEST(TrackingValues, CopiesOwnTheirStrings) {
    TrackingValues a(0, 0, 0, 0, 0, 0, 1, 1, 1, stlcompat::String("first"));
    a.sensor = "MarkerBasedSensorSource";
    a.additionalValues = "x=1";
    TrackingValues b(a);
    TrackingValues c;
    c = a;
    a.cosName = "changed";
    a.sensor = "other";
    EXPECT_EQ(b.cosName, "first");
    EXPECT_EQ(c.cosName, "first");
    EXPECT_EQ(b.sensor, "MarkerBasedSensorSource");
    EXPECT_EQ(c.additionalValues, "x=1");
    // Self-assignment must leave the text intact. An assignment that released its own string
    // before reading the source would lose it here.
    c = c;
    EXPECT_EQ(c.cosName, "first");
}

// Takes each state through its number, its name, the parse back from that name, and both forms of
// isTrackingState, the static one and the member.
TEST(TrackingValues, StatesAndNames) {
    struct Case {
        ETRACKING_STATE state;
        const char* name;
        bool tracking;
    } cases[] = {
        {ETS_UNKNOWN, "ETS_UNKNOWN", false},
        {ETS_NOT_TRACKING, "ETS_NOT_TRACKING", false},
        {ETS_TRACKING, "ETS_TRACKING", true},
        {ETS_LOST, "ETS_LOST", false},
        {ETS_FOUND, "ETS_FOUND", true},
        {ETS_EXTRAPOLATED, "ETS_EXTRAPOLATED", true},
        {ETS_INITIALIZED, "ETS_INITIALIZED", false},
        {ETS_REGISTERED, "ETS_REGISTERED", false},
        {ETS_INITIALIZATION_FAILED, "ETS_INITIALIZATION_FAILED", false},
    };
    // The counter ties each row's position to its enum number, so the rows must stay in numeric
    // order from 0 to 8. A new state belongs at the place that matches its value.
    int value = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(c.state), value++);
        EXPECT_EQ(TrackingValues::isTrackingState(c.state), c.tracking);
        TrackingValues t;
        t.state = c.state;
        EXPECT_EQ(t.isTrackingState(), c.tracking);
        EXPECT_EQ(TrackingValues::trackingStateToString(c.state), c.name);
        // The flag starts out false here and true in the test for unknown names, so
        // stringToTrackingState has to write it on success and on failure alike.
        bool found = false;
        EXPECT_EQ(TrackingValues::stringToTrackingState(stlcompat::String(c.name), &found), c.state);
        EXPECT_TRUE(found);
    }
    // These values lie outside 0 to 8 on both sides. 9 is the first one past
    // ETS_INITIALIZATION_FAILED and catches a bound that is off by one, while -1 catches a lookup
    // that checks the upper end alone.
    EXPECT_EQ(TrackingValues::trackingStateToString(static_cast<ETRACKING_STATE>(42)), "ETS_UNKNOWN");
    EXPECT_EQ(TrackingValues::trackingStateToString(static_cast<ETRACKING_STATE>(-1)), "ETS_UNKNOWN");
    EXPECT_EQ(TrackingValues::trackingStateToString(static_cast<ETRACKING_STATE>(9)), "ETS_UNKNOWN");
}

// Names must match in full and by case: a lower-case name, a trailing space, a shortened name, an
// empty string and a number are all rejected. ETS_UNKNOWN is also a valid name, so the flag is
// what separates a parsed unknown from a failed parse.
TEST(TrackingValues, UnknownNames) {
    const char* unknown[] = {"ets_lost", "ETS_LOST ", "ETS_LOS", "", "3"};
    for (const char* text : unknown) {
        bool found = true;
        EXPECT_EQ(TrackingValues::stringToTrackingState(stlcompat::String(text), &found), ETS_UNKNOWN) << text;
        EXPECT_FALSE(found) << text;
    }
    // A NUL inside never matches a name.
    bool found = true;
    // The explicit length 10 covers the 8 letters, the NUL and the x. A comparison that stopped at
    // the NUL would wrongly accept this as ETS_LOST.
    EXPECT_EQ(TrackingValues::stringToTrackingState(stlcompat::String("ETS_LOST\0x", 10), &found), ETS_UNKNOWN);
    EXPECT_FALSE(found);
    // The flag pointer may be null.
    EXPECT_EQ(TrackingValues::stringToTrackingState(stlcompat::String("ETS_LOST"), nullptr), ETS_LOST);
    EXPECT_EQ(TrackingValues::stringToTrackingState(stlcompat::String("nope"), nullptr), ETS_UNKNOWN);
}

// The planar formats report 2 bytes per pixel, although their buffers take one and a half (see the
// buffer size test), so this number must not be used to size a planar image. Values that name no
// format give -1, which callers have to check before multiplying.
TEST(ColorFormat, ValuesAndBytesPerPixel) {
    struct Case {
        ECOLOR_FORMAT format;
        int value;
        int bytesPerPixel;
        bool planar;
    } cases[] = {
        {common::ECF_RGB8, 2, 3, false},      {common::ECF_BGR8, 3, 3, false},
        {common::ECF_RGBA8, 4, 4, false},     {common::ECF_BGRA8, 5, 4, false},
        {common::ECF_YUY2, 8, 2, false},      {common::ECF_YV12, 10, 2, true},
        {common::ECF_GRAY8, 11, 1, false},    {common::ECF_NV21, 12, 2, true},
        {common::ECF_NV12, 13, 2, true},      {common::ECF_D16, 100, 2, false},
        {common::ECF_UV32, 101, 8, false},    {common::ECF_FLIR8, 200, 1, false},
        {common::ECF_UNKNOWN, 999, -1, false}, {static_cast<ECOLOR_FORMAT>(7), 7, -1, false},
        {static_cast<ECOLOR_FORMAT>(0), 0, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.format), c.value);
        EXPECT_EQ(common::getBytesPerPixel(c.format), c.bytesPerPixel) << c.value;
        EXPECT_EQ(common::isPlanarFormat(c.format), c.planar) << c.value;
    }
    // The alternative names must stay equal to these values, since code may use either spelling
    // for the same format.
    EXPECT_EQ(common::ECF_R8G8B8, common::ECF_RGB8);
    EXPECT_EQ(common::ECF_B8G8R8, common::ECF_BGR8);
    EXPECT_EQ(common::ECF_A8R8G8B8, common::ECF_RGBA8);
    EXPECT_EQ(common::ECF_A8B8G8R8, common::ECF_BGRA8);
    EXPECT_EQ(common::ECF_GRAY, common::ECF_GRAY8);
    EXPECT_EQ(common::ECF_YUV420SP, common::ECF_NV21);
    EXPECT_EQ(common::ECF_U32V32, common::ECF_UV32);
}

TEST(ImageStruct, Defaults) {
    const ImageStruct i;
    EXPECT_EQ(i.buffer, nullptr);
    EXPECT_EQ(i.width, 0);
    EXPECT_EQ(i.height, 0);
    EXPECT_EQ(i.colorFormat, common::ECF_UNKNOWN);
    EXPECT_TRUE(i.originIsUpperLeft);
    EXPECT_FALSE(i.hasRegionOfInterest);
    EXPECT_EQ(i.planePaddingOffset, 0u);
    EXPECT_EQ(i.userData, nullptr);
    EXPECT_EQ(i.stride, 0);
    EXPECT_EQ(i.getBufferSize(), 0u);
}

// A stride of 0 asks for the default: width times bytes per pixel for packed formats (640 * 4 =
// 2560) but the plain width for planar ones, where it describes a row of the first plane. An
// unknown format gives 640 * -1 = -640. Any non-zero stride in the table is kept as given,
// including a negative one.
TEST(ImageStruct, ConstructorDefaultStride) {
    struct Case {
        int width;
        ECOLOR_FORMAT format;
        int stride;
        int expectedStride;
    } cases[] = {
        {640, common::ECF_RGBA8, 0, 2560},   {640, common::ECF_RGB8, 0, 1920},
        {640, common::ECF_NV21, 0, 640},     {640, common::ECF_YV12, 0, 640},
        {640, common::ECF_GRAY8, 0, 640},    {640, common::ECF_UV32, 0, 5120},
        {640, common::ECF_UNKNOWN, 0, -640}, {640, common::ECF_RGBA8, 4096, 4096},
        {640, common::ECF_RGBA8, -2560, -2560},
    };
    // Its address is merely a recognisable value for userData; the integer is never read.
    int marker = 0;
    for (const Case& c : cases) {
        const ImageStruct i(nullptr, c.width, 10, c.format, false, 2.5, &marker, c.stride);
        EXPECT_EQ(i.stride, c.expectedStride) << c.format;
        EXPECT_FALSE(i.originIsUpperLeft);
        EXPECT_EQ(i.timestamp, 2.5);
        EXPECT_EQ(i.userData, &marker);
        EXPECT_FALSE(i.hasRegionOfInterest);
        EXPECT_EQ(i.planePaddingOffset, 0u);
    }
}

// Size is the stride's magnitude times the number of rows, plus the padding once. NV21 at 640x480
// has 480 rows and 240 chroma rows: 640 * 720 = 460800, and 64 bytes of padding make 460864. With
// an odd height the chroma rows round down, so 481 gives 240. An explicit stride wins over the
// width: 3x3 RGB8 with stride 12 takes 36 bytes, not 27.
TEST(ImageStruct, BufferSize) {
    struct Case {
        int width, height;
        ECOLOR_FORMAT format;
        int stride;
        unsigned int padding;
        unsigned int size;
    } cases[] = {
        {640, 480, common::ECF_NV21, 0, 0, 460800},
        {640, 480, common::ECF_NV21, 0, 64, 460864},
        {640, 480, common::ECF_RGBA8, 0, 0, 1228800},
        {640, 480, common::ECF_RGBA8, -2560, 0, 1228800},
        {640, 480, common::ECF_RGBA8, 0, 100, 1228900},
        {640, 480, common::ECF_RGBA8, -2560, 100, 1228900},
        {640, 481, common::ECF_NV12, 0, 0, 640 * (481 + 240)},
        {640, 480, common::ECF_YV12, 704, 0, 704 * 720},
        {3, 3, common::ECF_RGB8, 12, 0, 36},
        {10, 10, common::ECF_UNKNOWN, 0, 0, 100},
    };
    for (const Case& c : cases) {
        // The fields are set one by one instead of through the constructor, so a stride of 0
        // really reaches getBufferSize(), which has to work out the default itself.
        ImageStruct i;
        i.width = c.width;
        i.height = c.height;
        i.colorFormat = c.format;
        i.stride = c.stride;
        i.planePaddingOffset = c.padding;
        EXPECT_EQ(i.getBufferSize(), c.size) << c.width << "x" << c.height << " f" << c.format << " s" << c.stride;
    }
}

// Assignment copies the pointer, not the pixels, so two images can refer to one buffer. The 16
// bytes are 2 * 2 pixels of 4 bytes.
TEST(ImageStruct, CopySharesPixelsAndReleaseKeepsRegion) {
    unsigned char* pixels = new unsigned char[16];
    ImageStruct a(pixels, 2, 2, common::ECF_RGBA8, false, 1.0, nullptr, 0);
    a.planePaddingOffset = 4;
    a.setRegionOfInterest(1, 2, 3, 4);
    EXPECT_TRUE(a.hasRegionOfInterest);
    EXPECT_EQ(a.roiLeft, 1);
    EXPECT_EQ(a.roiUpper, 2);
    EXPECT_EQ(a.roiRight, 3);
    EXPECT_EQ(a.roiLower, 4);

    ImageStruct b;
    b = a;
    EXPECT_EQ(b.buffer, pixels);
    EXPECT_EQ(b.roiLower, 4);
    EXPECT_EQ(b.planePaddingOffset, 4u);

    // After this call b still holds the old address, and the test does not touch its buffer again.
    // Code that shares a buffer in this way must release it through one image alone.
    a.release();
    EXPECT_EQ(a.buffer, nullptr);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
    EXPECT_EQ(a.stride, 0);
    EXPECT_EQ(a.timestamp, 0.0);
    EXPECT_EQ(a.planePaddingOffset, 0u);
    EXPECT_EQ(a.colorFormat, common::ECF_UNKNOWN);
    EXPECT_TRUE(a.originIsUpperLeft);
    // The region of interest is the exception to the reset: flag and borders outlive release(), so
    // an image that is reused starts with the old region until it is set again.
    EXPECT_TRUE(a.hasRegionOfInterest);
    EXPECT_EQ(a.roiRight, 3);
    // Releasing an empty image is harmless.
    a.release();
    EXPECT_EQ(a.buffer, nullptr);
}

// The same sharing rule as for images: assignment copies address and length, and release() clears
// just the object it is called on. c therefore keeps a stale pointer after b.release() and is not
// used again.
TEST(ByteBuffer, ConstructCopyRelease) {
    ByteBuffer empty;
    EXPECT_EQ(empty.buffer, nullptr);
    EXPECT_EQ(empty.length, 0);
    empty.release();

    ByteBuffer b(new unsigned char[8], 8);
    ByteBuffer c;
    c = b;
    EXPECT_EQ(c.buffer, b.buffer);
    EXPECT_EQ(c.length, 8);
    b.release();
    EXPECT_EQ(b.buffer, nullptr);
    EXPECT_EQ(b.length, 0);
}

TEST(Camera, DefaultsAndText) {
    const Camera c;
    EXPECT_EQ(c.index, -1);
    EXPECT_TRUE(c.friendlyName.empty());
    EXPECT_EQ(c.resolution, Vector2di(320, 240));
    EXPECT_EQ(c.fps, Vector2d(0, 0));
    EXPECT_EQ(c.downsample, 1);
    EXPECT_TRUE(c.yuvPipeline);
    EXPECT_EQ(c.facing, Camera::FACE_UNDEFINED);
    EXPECT_EQ(c.flip, Camera::FLIP_NONE);
    // The text is compared in full, so field order, separators and the numeric form of booleans
    // and enums are all fixed. An empty name leaves nothing between the equals sign and the comma.
    EXPECT_EQ(std::string(c.toString()),
              "Index=-1, Name=, Resolution=(320,240), FPS=(0,0), Downsample=1, YUVPipeline=1, Facing=0, Flip=0");

    Camera d;
    d.index = 5001;
    d.friendlyName = "Depth cam";
    d.resolution = Vector2di(640, 480);
    // 29.97f and 1/3 have no exact binary form; the expected 29.97 and 0.333333 show that numbers
    // are written with six significant digits.
    d.fps = Vector2d(29.97f, 1.0f / 3.0f);
    d.downsample = 2;
    d.yuvPipeline = false;
    d.facing = Camera::FACE_FRONT;
    d.flip = Camera::FLIP_BOTH;
    EXPECT_EQ(std::string(d.toString()),
              "Index=5001, Name=Depth cam, Resolution=(640,480), FPS=(29.97,0.333333), Downsample=2, "
              "YUVPipeline=0, Facing=2, Flip=3");
}

TEST(Camera, Constants) {
    EXPECT_EQ(Camera::FACE_UNDEFINED, 0);
    EXPECT_EQ(Camera::FACE_BACK, 1);
    EXPECT_EQ(Camera::FACE_FRONT, 2);
    EXPECT_EQ(Camera::FLIP_NONE, 0);
    EXPECT_EQ(Camera::FLIP_VERTICAL, 1);
    EXPECT_EQ(Camera::FLIP_HORIZONTAL, 2);
    EXPECT_EQ(Camera::FLIP_BOTH, 3);
    EXPECT_EQ(Camera::BASE_INDEX_OPENNI, 5000);
    EXPECT_EQ(Camera::BASE_INDEX_TANGOPGM, 6000);
    EXPECT_EQ(Camera::BASE_INDEX_OPTRISPI, 10000);
    // Addressable: the constants have a definition in the library.
    const int* p = &Camera::BASE_INDEX_OPENNI;
    EXPECT_EQ(*p, 5000);
    // The four single types are separate bits, so they can be combined in a mask; 255 sets the low
    // eight bits and so includes all four.
    EXPECT_EQ(ECT_TRACKING, 1);
    EXPECT_EQ(ECT_RENDERING_MONO, 2);
    EXPECT_EQ(ECT_RENDERING_STEREO_LEFT, 4);
    EXPECT_EQ(ECT_RENDERING_STEREO_RIGHT, 8);
    EXPECT_EQ(ECT_ALL, 255);
}

// A camera with default settings is invalid until it gets an index of 0 or more. A frame rate of
// (0, 0) is accepted, while a negative value in either component is not, and the size and the
// downsample factor must not be 0.
TEST(Camera, Validation) {
    struct Case {
        const char* name;
        int index, w, h;
        float fx, fy;
        int downsample;
        bool valid;
    } cases[] = {
        {"default index", -1, 320, 240, 0, 0, 1, false},
        {"index 0", 0, 320, 240, 0, 0, 1, true},
        {"zero width", 0, 0, 240, 0, 0, 1, false},
        {"zero height", 0, 320, 0, 0, 0, 1, false},
        {"negative fps", 0, 320, 240, -1, 0, 1, false},
        {"negative fps denominator", 0, 320, 240, 30, -1, 1, false},
        {"zero downsample", 0, 320, 240, 30, 1, 0, false},
        {"depth camera", 5000, 640, 480, 30, 1, 1, true},
    };
    for (const Case& c : cases) {
        Camera cam;
        cam.index = c.index;
        cam.resolution = Vector2di(c.w, c.h);
        cam.fps = Vector2d(c.fx, c.fy);
        cam.downsample = c.downsample;
        EXPECT_EQ(cam.validateParameters(), c.valid) << c.name;
    }
}

TEST(Camera, EqualityIgnoresNameAndCopiesDeeply) {
    Camera a, b;
    a.friendlyName = "Front";
    b.friendlyName = "Back";
    EXPECT_TRUE(a == b);

    // Each entry changes one field of a default camera through a lambda without captures, which
    // converts to a plain function pointer. A field newly added to the comparison needs an entry
    // here, or leaving it out of operator== would go unnoticed.
    struct Change {
        const char* name;
        void (*apply)(Camera&);
    } changes[] = {
        {"index", [](Camera& c) { c.index = 3; }},
        {"facing", [](Camera& c) { c.facing = Camera::FACE_BACK; }},
        {"resolution", [](Camera& c) { c.resolution.y = 480; }},
        {"fps", [](Camera& c) { c.fps.y = 1; }},
        {"downsample", [](Camera& c) { c.downsample = 2; }},
        {"flip", [](Camera& c) { c.flip = Camera::FLIP_VERTICAL; }},
        {"yuvPipeline", [](Camera& c) { c.yuvPipeline = false; }},
    };
    for (const Change& ch : changes) {
        Camera c;
        ch.apply(c);
        EXPECT_FALSE(c == Camera()) << ch.name;
    }

    Camera copy(a);
    Camera assigned;
    assigned = a;
    a.friendlyName = "Changed";
    EXPECT_EQ(copy.friendlyName, "Front");
    EXPECT_EQ(assigned.friendlyName, "Front");

    struct Depth {
        int index;
        // The rows 4999 and 5000 fix the lower limit exactly, and the larger indices show that the
        // depth range does not end at the next base index.
        bool depth;
    } depths[] = {{-1, false}, {4999, false}, {5000, true}, {6000, true}, {10000, true}};
    for (const Depth& d : depths) {
        Camera c;
        c.index = d.index;
        EXPECT_EQ(c.isDepthCamera(), d.depth) << d.index;
    }
}

TEST(SmallRecords, Defaults) {
    const BoundingBox box;
    EXPECT_TRUE(box.min.isNull());
    EXPECT_TRUE(box.max.isNull());

    const GeometryHit hit;
    EXPECT_EQ(hit.geometry, nullptr);
    // An untouched hit holds FLT_MAX rather than 0, so it cannot be mistaken for a hit at the
    // origin. Looping over pointers avoids copying the vectors.
    for (const Vector3d* v : {&hit.cosCoordinates, &hit.objectCoordinates, &hit.normal}) {
        EXPECT_EQ(v->x, FLT_MAX);
        EXPECT_EQ(v->y, FLT_MAX);
        EXPECT_EQ(v->z, FLT_MAX);
    }

    const RenderEvent ev;
    EXPECT_EQ(ev.geometry, nullptr);
    EXPECT_EQ(ev.type, -1);

    const VisualSearchResponse r;
    EXPECT_TRUE(r.trackingConfigurationName.empty());
    EXPECT_TRUE(r.trackingConfiguration.empty());
    EXPECT_TRUE(r.metadata.empty());
    EXPECT_EQ(r.visualSearchScore, 0.0f);

    EXPECT_EQ(EVSS_IDLE, 0);
    EXPECT_EQ(EVSS_DEVICE_MOVING, 1);
    EXPECT_EQ(EVSS_SERVER_COMMUNICATION, 2);
}

TEST(SmallRecords, SceneOptionKeys) {
    // The array is listed in numeric order and its position is the expected value, so a key
    // inserted in the middle of the enum breaks the loop below. A key added at the end needs an
    // entry here and a higher loop limit.
    const EDORVSO keys[] = {EDORVSO_CAMERA_INDEX,     EDORVSO_CAMERA_RESOLUTION,
                            EDORVSO_ENVIRONMENT_MAP,  EDORVSO_FULLSCREEN,
                            EDORVSO_RENDER_FPS,       EDORVSO_SHADER_MATERIALS,
                            EDORVSO_USE_LEGACY_VISUALIZATION, EDORVSO_PADDING_TO_ANNOTATIONS,
                            EDORVSO_CAMERA,           EDORVSO_CAMERA_PARAMETERS};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<int>(keys[i]), i);
}

// Lists of the boundary records copy their elements deeply where they own
// strings and by bytes where they do not.
TEST(BoundaryVectors, DeepCopiesOfOwningRecords) {
    stlcompat::Vector<TrackingValues> tv;
    for (int i = 0; i < 7; ++i) {
        // Builds the names cos1 to cos7 with IDs 1 to 7. The digit comes from adding i to the
        // character '1', which works up to nine entries.
        TrackingValues t(0, 0, 0, 0, 0, 0, 1, 1, i + 1, stlcompat::String(std::string("cos") + char('1' + i)));
        tv.push_back(t);
    }
    stlcompat::Vector<TrackingValues> tvCopy(tv);
    tv[0].cosName = "renamed";
    // Removal is by index and closes the gap: cos2 goes and cos3 moves to position 1, while the
    // copy taken earlier still has all seven entries in order.
    tv.remove(1);
    EXPECT_EQ(tvCopy.size(), 7u);
    EXPECT_EQ(tvCopy[0].cosName, "cos1");
    EXPECT_EQ(tvCopy[1].cosName, "cos2");
    EXPECT_EQ(tv[1].cosName, "cos3");

    stlcompat::Vector<VisualSearchResponse> vs;
    VisualSearchResponse r;
    r.trackingConfigurationName = "name";
    r.trackingConfiguration = "<TrackingData/>";
    r.metadata = "meta";
    r.visualSearchScore = 0.5f;
    vs.push_back(r);
    stlcompat::Vector<VisualSearchResponse> vsCopy;
    vsCopy = vs;
    vs[0].metadata = "other";
    EXPECT_EQ(vsCopy[0].metadata, "meta");
    EXPECT_EQ(vsCopy[0].trackingConfiguration, "<TrackingData/>");

    stlcompat::Vector<Camera> cams;
    Camera c;
    c.friendlyName = "cam";
    cams.push_back(c);
    cams.push_back(c);
    // The boundary list converts to a std::vector here, and the result holds its own cameras with
    // their names.
    const std::vector<Camera> asStd = cams;
    EXPECT_EQ(asStd.size(), 2u);
    EXPECT_EQ(asStd[1].friendlyName, "cam");

    stlcompat::Vector<DORVSceneOption> opts;
    opts.push_back(DORVSceneOption(EDORVSO_RENDER_FPS, stlcompat::String("30")));
    stlcompat::Vector<DORVSceneOption> optsCopy(opts);
    opts[0].value = "60";
    EXPECT_EQ(optsCopy[0].key, EDORVSO_RENDER_FPS);
    EXPECT_EQ(optsCopy[0].value, "30");
}

TEST(BoundaryVectors, ByteCopiedRecords) {
    stlcompat::Vector<AnimationKeyFrame> frames;
    AnimationKeyFrame k;
    EXPECT_EQ(k.index, 0);
    EXPECT_EQ(k.rotation(1, 1), 1.0f);
    k.index = 3;
    k.rotation = Rotation(0, 0, 1.0f);
    k.translation = Vector3d(1, 2, 3);
    k.scale = Vector3d(2, 2, 2);
    for (int i = 0; i < 10; ++i) frames.push_back(k);
    const stlcompat::Vector<AnimationKeyFrame> copy(frames);
    EXPECT_EQ(copy[9].index, 3);
    // Comparing raw memory includes any padding bytes, so this asks for more than equal fields:
    // the element must be a byte-for-byte image of k after the pushes and the copy of the list.
    EXPECT_EQ(std::memcmp(&copy[9], &k, sizeof(k)), 0);

    stlcompat::Vector<GeometryHit> hits;
    hits.push_back(GeometryHit());
    EXPECT_EQ(hits[0].normal.z, FLT_MAX);

    stlcompat::Vector<IGeometry*> geometries;
    // The address is made up and points to no object, so the check relies on deleteAll() emptying
    // this list without touching what the entries point to.
    geometries.push_back(reinterpret_cast<IGeometry*>(0x10));
    geometries.deleteAll();
    EXPECT_TRUE(geometries.empty());
}
