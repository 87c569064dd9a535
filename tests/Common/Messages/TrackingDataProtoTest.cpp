/*
 * Checks the protobuf classes of the tracking data messages against exact wire bytes, both when
 * building messages and when parsing them. Many tests walk a table: a row builds or parses a
 * message, and the loop compares the result and prints the row's name on failure. The messages
 * follow proto2 rules, so whether a field was set matters apart from its value, and a missing
 * required field makes a message incomplete. The tests share no state and can run in any order.
 */
#include "Common/Messages/TrackingData.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>

#include <gtest/gtest.h>

#include "tests/Common/Messages/ProtoWireTestSupport.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace trelvo::proto;

using trelvo_test::bytes;
using trelvo_test::hex;

// One table row: serialize builds its own message and returns the raw bytes, and expected holds
// them in the format of hex(). A row therefore cannot be affected by fields another row has set.
struct WireCase {
    const char* name;
    std::function<std::string()> serialize;
    const char* expected;
};

TEST(TrackingDataProto, SampleMessagesSerializeToTheirWireBytes)
{
    // The rows use the partial serializer because some messages lack required fields, such as
    // tracking data without a version; the plain one checks for those in debug builds.
    const std::vector<WireCase> cases = {
        {"fresh image", [] { return Image().SerializePartialAsString(); }, ""},
        {"cleared image",
         [] {
             Image image;
             image.set_format(IF_PNG);
             image.set_data("x");
             image.set_scale(2.0f);
             // Clear() must drop the presence of the fields along with their values, otherwise
             // defaults would still be written here.
             image.Clear();
             return image.SerializePartialAsString();
         },
         ""},
        {"image at its defaults is written because present",
         [] {
             // Both values equal the defaults, but calling a setter marks the field as present. 08
             // 03 is field 1 with varint 3, and 1D opens field 3 as a fixed32 holding 1.0f,
             // 3F800000, low byte first.
             Image image;
             image.set_format(IF_JPG);
             image.set_scale(1.0f);
             return image.SerializePartialAsString();
         },
         "08 03 1D 00 00 80 3F"},
        {"image with all fields",
         [] {
             // The setters run against the field order on purpose: the output must follow field
             // numbers 1, 2, 3. In 12 02 61 62 the tag is field 2 with a length, then two bytes of
             // data.
             Image image;
             image.set_scale(0.5f);
             image.set_data("ab");
             image.set_format(IF_PNG);
             return image.SerializePartialAsString();
         },
         "08 02 12 02 61 62 1D 00 00 00 3F"},
        {"tracking data with version", [] {
             // The version's number is 0, and still it takes two bytes on the wire, because
             // presence and not a nonzero value decides what is written.
             TrackingData data;
             data.set_version(TDV_1_0);
             return data.SerializePartialAsString();
         },
         "08 00"},
        {"tracking data without version", [] { return TrackingData().SerializePartialAsString(); }, ""},
        {"translation offset as fixed 32-bit floats",
         [] {
             // The tags 0D, 15 and 1D are fields 1 to 3 with wire type 5. A negative value shows
             // in the last byte: -0.5f is BF000000, stored as 00 00 00 BF.
             TranslationOffset offset;
             offset.set_x(1.0f);
             offset.set_y(2.0f);
             offset.set_z(-0.5f);
             return offset.SerializePartialAsString();
         },
         "0D 00 00 80 3F 15 00 00 00 40 1D 00 00 00 BF"},
        {"sensor with one coordinate system",
         [] {
             Sensor sensor;
             sensor.set_type(ST_FEATURE_BASED);
             sensor.set_subtype(SST_ML3D);
             sensor.set_sensorid("S");
             // The nested system is field 5 with length 7: three bytes for its ID (0A 01 63) and
             // four for its parameters (12 02 18 14), where hex 14 is the 20 set below.
             SensorCOS* cos = sensor.add_sensorcos();
             cos->set_sensorcosid("c");
             cos->mutable_parameters()->set_minmatches(20);
             return sensor.SerializePartialAsString();
         },
         "08 00 10 01 1A 01 53 2A 07 0A 01 63 12 02 18 14"},
        {"sensor source with hand-eye calibration and trigger",
         [] {
             SensorSource source;
             source.set_sensorcosid("b");
             source.set_sensorid("a");
             source.set_trigger(1);
             // Two mutable calls create both levels on the way to w. The rotation takes 5 bytes,
             // its tag and length add 2, and so the calibration has length 7.
             source.mutable_handeyecalibration()->mutable_rotationoffset()->set_w(1.0f);
             return source.SerializePartialAsString();
         },
         "0A 01 61 12 01 62 18 01 22 07 12 05 25 00 00 80 3F"},
        {"output coordinate system with fuser",
         [] {
             Cos cos;
             // The fuser is filled before the name but written after it, as field 3. Its 6 bytes
             // are the type (08 01) and the parameters (12 02 28 03).
             cos.mutable_fuser()->set_type(FT_SMOOTHING_FUSER);
             cos.mutable_fuser()->mutable_parameters()->set_keepposefornumberofframes(3);
             cos.set_name("n");
             return cos.SerializePartialAsString();
         },
         "12 01 6E 1A 06 08 01 12 02 28 03"},
    };
    for (const WireCase& c : cases)
        EXPECT_EQ(hex(c.serialize()), c.expected) << c.name;
}

TEST(TrackingDataProto, ExplicitDefaultsReadWhileUnset)
{
    Image image;
    EXPECT_FALSE(image.has_format());
    EXPECT_FALSE(image.has_scale());
    EXPECT_EQ(image.format(), IF_JPG);
    EXPECT_EQ(image.scale(), 1.0f);
    // Other values are set first so that Clear() has to bring back the declared defaults, IF_JPG
    // and 1.0f, and not plain zeros.
    image.set_format(IF_PPM);
    image.set_scale(3.0f);
    image.Clear();
    EXPECT_EQ(image.format(), IF_JPG);
    EXPECT_EQ(image.scale(), 1.0f);

    TrackingData data;
    EXPECT_FALSE(data.has_version());
    EXPECT_EQ(data.version(), TDV_1_0);
}

struct InitCase {
    const char* name;
    std::function<bool()> isInitialized;
    bool expected;
};

TEST(TrackingDataProto, RequiredFieldsDecideInitialization)
{
    // IsInitialized() descends into sub-messages that are present and into elements of repeated
    // fields. An absent optional sub-message is skipped, so several rows create one on purpose to
    // bring its required fields into play.
    const std::vector<InitCase> cases = {
        {"empty tracking data", [] { return TrackingData().IsInitialized(); }, false},
        {"tracking data with version",
         [] {
             TrackingData data;
             data.set_version(TDV_1_0);
             return data.IsInitialized();
         },
         true},
        {"translation offset without z",
         [] {
             TranslationOffset offset;
             // Zero counts as set, so x and y are fine here and the missing z decides the result.
             offset.set_x(0);
             offset.set_y(0);
             return offset.IsInitialized();
         },
         false},
        {"reference image without data", [] { return ReferenceImage().IsInitialized(); }, false},
        {"parameters whose reference image lacks data",
         [] {
             SensorCOSParameters parameters;
             // Setting the width makes the reference image present, and from then on its missing
             // data counts against the parameters.
             parameters.mutable_referenceimage()->set_widthpx(4);
             return parameters.IsInitialized();
         },
         false},
        {"parameters with an empty map",
         [] {
             SensorCOSParameters parameters;
             // This makes the map present without filling it. The result stays true, so nothing
             // inside a map is required.
             parameters.mutable_map();
             return parameters.IsInitialized();
         },
         true},
        {"sensor without sensorID",
         [] {
             Sensor sensor;
             sensor.set_type(ST_FEATURE_BASED);
             return sensor.IsInitialized();
         },
         false},
        {"tracking data whose second sensor coordinate system lacks parameters",
         [] {
             TrackingData data;
             data.set_version(TDV_1_0);
             Sensor* sensor = data.add_sensor();
             sensor->set_type(ST_FEATURE_BASED);
             sensor->set_sensorid("s");
             SensorCOS* first = sensor->add_sensorcos();
             first->set_sensorcosid("a");
             // Creating empty parameters is enough to complete the first system. The fault sits in
             // the second one, so a check that stopped at the first element would wrongly report
             // true.
             first->mutable_parameters();
             sensor->add_sensorcos()->set_sensorcosid("b");
             return data.IsInitialized();
         },
         false},
        {"source whose offset lacks a coordinate",
         [] {
             SensorSource source;
             source.set_sensorid("a");
             source.set_sensorcosid("b");
             // Setting x makes both nested offsets present, so the unset z alone is enough to make
             // the source incomplete two levels up.
             source.mutable_cosoffset()->mutable_translationoffset()->set_x(1);
             return source.IsInitialized();
         },
         false},
        {"feature position without y",
         [] {
             Features features;
             features.add_feature()->mutable_position()->set_x(1);
             return features.IsInitialized();
         },
         false},
        {"fuser without type", [] { return Fuser().IsInitialized(); }, false},
    };
    for (const InitCase& c : cases)
        EXPECT_EQ(c.isInitialized(), c.expected) << c.name;
}

TEST(TrackingDataProto, OutOfRangeEnumerationsAreKeptAsUnknownFields)
{
    struct Case {
        const char* name;
        std::string input;
        const char* reserialized;
    };
    // 08 07 is format 7, which the enumeration lacks. It moves behind the data (3A 01 41, field 7)
    // because unknown fields are written last. In the second row, -1 fills ten varint bytes and
    // must come back at full length. Data is required, so both inputs carry it, even if empty as
    // 3A 00.
    const std::vector<Case> cases = {
        {"format 7 before data", bytes({0x08, 0x07, 0x3A, 0x01, 0x41}), "3A 01 41 08 07"},
        {"negative format", bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x3A, 0x00}),
         "3A 00 08 FF FF FF FF FF FF FF FF FF 01"},
    };
    for (const Case& c : cases) {
        ReferenceImage image;
        ASSERT_TRUE(image.ParseFromString(c.input)) << c.name;
        EXPECT_FALSE(image.has_format()) << c.name;
        // An unset format reads as IF_PPM here, whereas Image falls back to IF_JPG; the two
        // messages declare different defaults.
        EXPECT_EQ(image.format(), IF_PPM) << c.name;
        EXPECT_EQ(hex(image.SerializeAsString()), c.reserialized) << c.name;
    }

    Sensor sensor;
    // 10 02 is subtype 2, which has no enumerator. The partial calls are needed because the
    // required type and ID are missing.
    ASSERT_TRUE(sensor.ParsePartialFromString(bytes({0x10, 0x02})));
    EXPECT_FALSE(sensor.has_subtype());
    EXPECT_EQ(hex(sensor.SerializePartialAsString()), "10 02");
}

TEST(TrackingDataProto, UnknownFieldsAreWrittenAfterTheKnownOnes)
{
    Image image;
    // Field 9 as a varint, then scale, data and format in reverse order.
    ASSERT_TRUE(image.ParseFromString(bytes({0x48, 0x05, 0x1D, 0x00, 0x00, 0x00, 0x40, 0x12, 0x01, 0x7A, 0x08, 0x02})));
    EXPECT_EQ(image.format(), IF_PNG);
    EXPECT_EQ(image.data(), "z");
    EXPECT_EQ(image.scale(), 2.0f);
    // The unknown 48 05 came first in the input and now closes the output, while the known fields
    // are sorted by number.
    EXPECT_EQ(hex(image.SerializeAsString()), "08 02 12 01 7A 1D 00 00 00 40 48 05");

    // A known field number with the wrong wire type is kept as unknown too.
    Image wrongType;
    // 0A is field 1 with a length, where format expects a varint. The payload byte 03 must not be
    // read as IF_JPG; has_format() tells the difference, since the default would read the same.
    ASSERT_TRUE(wrongType.ParseFromString(bytes({0x0A, 0x01, 0x03})));
    EXPECT_FALSE(wrongType.has_format());
    EXPECT_EQ(hex(wrongType.SerializeAsString()), "0A 01 03");

    // Clear() must discard unknown fields too, or 48 05 would still be written.
    image.Clear();
    EXPECT_EQ(image.SerializeAsString(), "");
}

TEST(TrackingDataProto, UnsetSubMessagesReadAsDefaultInstances)
{
    SensorCOS cos;
    EXPECT_FALSE(cos.has_parameters());
    // Addresses are compared, not contents: reading an unset sub-message returns the shared
    // default instance, and the chain goes on from there to further defaults.
    EXPECT_EQ(&cos.parameters(), &SensorCOSParameters::default_instance());
    EXPECT_EQ(&cos.parameters().referenceimage(), &ReferenceImage::default_instance());
    EXPECT_FALSE(cos.parameters().has_referenceimage());
    // Asked again after the reads, because a const accessor must not create the sub-message.
    EXPECT_FALSE(cos.has_parameters());

    cos.set_sensorcosid("a");
    // The mutable accessor does create it. Even left empty it is written as 12 00, a field of
    // length zero, and that satisfies the required parameters.
    cos.mutable_parameters();
    EXPECT_TRUE(cos.has_parameters());
    EXPECT_TRUE(cos.IsInitialized());
    EXPECT_EQ(hex(cos.SerializeAsString()), "0A 01 61 12 00");

    EXPECT_EQ(&DatabaseEntry::default_instance().image(), &Image::default_instance());
    EXPECT_EQ(&Features_Feature::default_instance().position(), &Features_Feature_Position::default_instance());
}

TEST(TrackingDataProto, MergeAppendsRepeatedAndOverwritesSingularFields)
{
    Sensor target;
    target.set_sensorid("target");
    target.add_sensorcos()->set_sensorcosid("t");
    Sensor source;
    source.set_sensorid("source");
    source.add_sensorcos()->set_sensorcosid("s1");
    source.add_sensorcos()->set_sensorcosid("s2");
    // Repeated elements are appended behind the existing one, giving t, s1, s2, while the singular
    // ID takes the source's value.
    target.MergeFrom(source);
    ASSERT_EQ(target.sensorcos_size(), 3);
    EXPECT_EQ(target.sensorcos(0).sensorcosid(), "t");
    EXPECT_EQ(target.sensorcos(2).sensorcosid(), "s2");
    EXPECT_EQ(target.sensorid(), "source");

    Cos cosTarget;
    cosTarget.set_name("old");
    cosTarget.mutable_fuser()->mutable_parameters()->set_alpharotation(0.5f);
    Cos cosSource;
    cosSource.set_name("new");
    cosSource.mutable_fuser()->set_type(FT_SMOOTHING_FUSER);
    // Both sides have a fuser, so the two are merged field by field: the type comes from the
    // source, and the rotation value survives because the source has no parameters.
    cosTarget.MergeFrom(cosSource);
    EXPECT_EQ(cosTarget.name(), "new");
    EXPECT_EQ(cosTarget.fuser().type(), FT_SMOOTHING_FUSER);
    EXPECT_EQ(cosTarget.fuser().parameters().alpharotation(), 0.5f);

    // Copying normally clears the target before merging, so copying onto itself has to be
    // recognised or the name would be lost.
    cosTarget.CopyFrom(cosTarget);
    EXPECT_EQ(cosTarget.name(), "new");

    // A singular sub-message met twice while parsing is merged; a scalar
    // takes the last value.
    Fuser parsed;
    // The type arrives as 0 and later as 1, and the last one wins. The parameters arrive twice,
    // first with field 5 set to 5 and then with field 6 set to 1, and both must be kept.
    ASSERT_TRUE(parsed.ParseFromString(
        bytes({0x08, 0x00, 0x12, 0x02, 0x28, 0x05, 0x12, 0x02, 0x30, 0x01, 0x08, 0x01})));
    EXPECT_EQ(parsed.type(), FT_SMOOTHING_FUSER);
    EXPECT_EQ(parsed.parameters().keepposefornumberofframes(), 5);
    EXPECT_TRUE(parsed.parameters().continuelosttrackingwithorientationsensor());
}

TEST(TrackingDataProto, MalformedInputFailsToParse)
{
    struct Case {
        const char* name;
        std::string input;
    };
    // Image has no required fields, so a failure here must come from the wire format: two bytes
    // where a fixed32 needs four, a length of 5 with one byte left, a varint past the ten-byte
    // maximum, and 80, whose top bit announces a byte that never comes.
    const std::vector<Case> cases = {
        {"truncated fixed32", bytes({0x1D, 0x00, 0x00})},
        {"length beyond the input", bytes({0x12, 0x05, 0x61})},
        {"varint of eleven bytes",
         bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"unterminated varint", bytes({0x08, 0x80})},
    };
    for (const Case& c : cases) {
        Image image;
        EXPECT_FALSE(image.ParseFromString(c.input)) << c.name;
    }

    // Missing required fields pass the partial parse only.
    TrackingData data;
    // 12 00 is an empty sensor with no version before it.
    EXPECT_TRUE(data.ParsePartialFromString(bytes({0x12, 0x00})));
    EXPECT_EQ(data.sensor_size(), 1);
    // 08 00 now supplies the version, but the sensor still lacks its ID, so the full parse must
    // fail.
    EXPECT_FALSE(data.ParseFromString(bytes({0x08, 0x00, 0x12, 0x00})));
}

TEST(TrackingDataProto, FileIsRegisteredWithItsTypesInOrder)
{
    // The lookup uses the name the schema was registered under, which differs from the name of the
    // included header.
    const google::protobuf::FileDescriptor* file =
        google::protobuf::DescriptorPool::generated_pool()->FindFileByName("KX_TrackingData.proto");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->package(), "trelvo.proto");
    EXPECT_EQ(file->dependency_count(), 0);
    EXPECT_EQ(file->options().optimize_for(), google::protobuf::FileOptions::SPEED);

    const std::vector<std::string> enums = {"FeatureDescriptorAlignment", "ImageFormat", "MapDataType", "SensorType",
                                            "SensorSubType", "TrackingDataVersion", "FuserType"};
    // The count is asserted first because the loop indexes enums by the descriptor's count. Names
    // are compared in declaration order, so a reordered type fails as well; the messages below
    // work the same way.
    ASSERT_EQ(file->enum_type_count(), static_cast<int>(enums.size()));
    for (int i = 0; i < file->enum_type_count(); ++i)
        EXPECT_EQ(file->enum_type(i)->name(), enums[i]);

    const std::vector<std::string> messages = {
        "FeatureBasedParameters", "SensorParameters", "ReferenceImage",     "Map",          "SensorCOSParameters",
        "SensorCOS",              "Sensor",           "FuserParameters",    "Fuser",        "TranslationOffset",
        "RotationOffset",         "HandEyeCalibration", "COSOffset",        "SensorSource", "Cos",
        "TrackingData",           "Features",         "Image",              "DatabaseEntry"};
    ASSERT_EQ(file->message_type_count(), static_cast<int>(messages.size()));
    for (int i = 0; i < file->message_type_count(); ++i)
        EXPECT_EQ(file->message_type(i)->name(), messages[i]);

    // Nested types have underscores in their C++ names but dots in their schema names.
    EXPECT_EQ(Features_Feature_Position::descriptor()->full_name(), "trelvo.proto.Features.Feature.Position");
    EXPECT_EQ(Features::descriptor()->enum_type(0)->full_name(), "trelvo.proto.Features.Type");

    // Types nothing in the system uses are still reachable by name.
    const google::protobuf::Descriptor* entry =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("trelvo.proto.DatabaseEntry");
    ASSERT_NE(entry, nullptr);
    // The factory must hand out the very object that default_instance() returns, hence the
    // comparison of addresses.
    EXPECT_EQ(google::protobuf::MessageFactory::generated_factory()->GetPrototype(entry),
              &DatabaseEntry::default_instance());
}

}  // namespace
