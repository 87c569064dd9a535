/*
 * Checks the visual search request and response messages: their registered schema, the bytes they
 * serialize to, and the gzip and logging helpers around them. The schema test turns the live
 * descriptor back into a descriptor message and compares it with a table, field by field. The
 * later tests build messages, serialize or compress them and read them back; incomplete or
 * oversized responses must be refused. Auth tokens have to survive the round trip but stay out of
 * log text.
 */
#include "Common/Files/GzipMessageStream.h"
#include "Common/Messages/VisualSearchMessages.h"
#include "Common/Messages/VisualSearchProtocol.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/gzip_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <gtest/gtest.h>

#include "tests/Common/Messages/ProtoWireTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace trelvo::proto;
using google::protobuf::FieldDescriptor;
using google::protobuf::FieldDescriptorProto;

using trelvo_test::bytes;
using trelvo_test::hex;

// Gzip body of a message that may lack required fields, as a peer may send:
// serialization does not test initialisation.
std::string gzipPartial(const google::protobuf::MessageLite& message)
{
    // EXPECT is used because the ASSERT macros return void from the enclosing function, which does
    // not compile in one that returns a string.
    std::string body;
    EXPECT_TRUE(trelvo::serializeToGzipString(message, -1, body));
    return body;
}

// One expected field of the schema. The message name is given without the package, while typeName
// is fully qualified with a leading dot, the form descriptor messages use for resolved types. An
// empty defaultValue means that no default is declared.
struct FieldRow {
    const char* message;  // full name of the containing message
    const char* name;
    int number;
    FieldDescriptorProto::Label label;
    FieldDescriptorProto::Type type;
    const char* typeName;  // "" for scalars
    const char* defaultValue;
};

TEST(VisualSearchProto, FileDescriptorIsTheSchemaIn1027Bytes)
{
    // The file is reached through one of its messages, so this needs no lookup by file name.
    const google::protobuf::FileDescriptor* file = VisualSearchServerRequest::descriptor()->file();
    google::protobuf::FileDescriptorProto proto;
    file->CopyTo(&proto);
    // The total size catches additions that the checks below do not look at. An edit that keeps
    // the length, such as a changed one-digit number, passes here and is left to the table.
    EXPECT_EQ(proto.SerializeAsString().size(), 1027u);

    EXPECT_EQ(proto.name(), "KX_VisualSearchProtocol.proto");
    EXPECT_EQ(proto.package(), "trelvo.proto");
    ASSERT_EQ(proto.dependency_size(), 1);
    EXPECT_EQ(proto.dependency(0), "KX_TrackingData.proto");
    // Comparing the raw bytes also proves that no other file option is set: 48 01 is field 9 with
    // value 1 and nothing follows.
    EXPECT_EQ(proto.options().SerializeAsString(), bytes({0x48, 0x01}));  // optimize_for = SPEED
    EXPECT_EQ(proto.enum_type_size(), 0);
    EXPECT_EQ(proto.service_size(), 0);
    EXPECT_EQ(proto.extension_size(), 0);

    // Counts are asserted before elements are taken by index, here and for the nested types, since
    // an index past the end is not valid.
    ASSERT_EQ(proto.message_type_size(), 2);
    const google::protobuf::DescriptorProto& request = proto.message_type(0);
    const google::protobuf::DescriptorProto& response = proto.message_type(1);
    EXPECT_EQ(request.name(), "VisualSearchServerRequest");
    ASSERT_EQ(request.nested_type_size(), 2);
    EXPECT_EQ(request.nested_type(0).name(), "Authentication");
    EXPECT_EQ(request.nested_type(1).name(), "Options");
    const google::protobuf::DescriptorProto& options = request.nested_type(1);
    ASSERT_EQ(options.enum_type_size(), 2);
    // The debug text covers the value names, their numbers and their order in a single comparison,
    // and any extra option on the enumeration would show up in it.
    EXPECT_EQ(options.enum_type(0).DebugString(),
              "name: \"RetrievalQuality\"\nvalue {\n  name: \"RAW\"\n  number: 0\n}\n"
              "value {\n  name: \"VERIFIED\"\n  number: 1\n}\n");
    EXPECT_EQ(options.enum_type(1).DebugString(),
              "name: \"RetrievalMode\"\nvalue {\n  name: \"SPARSE\"\n  number: 0\n}\n"
              "value {\n  name: \"TRACKINGDATA\"\n  number: 1\n}\nvalue {\n  name: \"IMAGE\"\n  number: 2\n}\n");
    EXPECT_EQ(response.name(), "VisualSearchServerResponse");
    ASSERT_EQ(response.nested_type_size(), 1);
    EXPECT_EQ(response.nested_type(0).name(), "Result");

    const auto O = FieldDescriptorProto::LABEL_OPTIONAL;
    const auto Q = FieldDescriptorProto::LABEL_REQUIRED;
    const auto R = FieldDescriptorProto::LABEL_REPEATED;
    const auto MSG = FieldDescriptorProto::TYPE_MESSAGE;
    const auto ENUM = FieldDescriptorProto::TYPE_ENUM;
    const auto STR = FieldDescriptorProto::TYPE_STRING;
    const auto BYTES = FieldDescriptorProto::TYPE_BYTES;
    const auto I32 = FieldDescriptorProto::TYPE_INT32;
    const auto FLT = FieldDescriptorProto::TYPE_FLOAT;
    const char* req = "VisualSearchServerRequest";
    const char* auth = "VisualSearchServerRequest.Authentication";
    const char* opt = "VisualSearchServerRequest.Options";
    const char* resp = "VisualSearchServerResponse";
    const char* res = "VisualSearchServerResponse.Result";
    // Rows of one message must stay in declaration order, because the loop below pairs the n-th
    // row of a message with its n-th field. The databaseName row is the one required field; result
    // is the one repeated field.
    const std::vector<FieldRow> rows = {
        {req, "authentication", 2, O, MSG, ".trelvo.proto.VisualSearchServerRequest.Authentication", ""},
        {req, "options", 3, O, MSG, ".trelvo.proto.VisualSearchServerRequest.Options", ""},
        {req, "databaseName", 4, Q, STR, "", ""},
        {req, "queryImage", 5, O, MSG, ".trelvo.proto.Image", ""},
        {auth, "applicationId", 1, O, STR, "", ""},
        {auth, "channelId", 2, O, I32, "", ""},
        {auth, "authToken", 3, O, BYTES, "", ""},
        {opt, "desiredResults", 1, O, I32, "", "1"},
        {opt, "retrievalQuality", 2, O, ENUM, ".trelvo.proto.VisualSearchServerRequest.Options.RetrievalQuality",
         "VERIFIED"},
        {opt, "retrievalMode", 3, O, ENUM, ".trelvo.proto.VisualSearchServerRequest.Options.RetrievalMode", "SPARSE"},
        {resp, "authToken", 2, O, BYTES, "", ""},
        {resp, "errorMessage", 3, O, STR, "", ""},
        {resp, "result", 4, R, MSG, ".trelvo.proto.VisualSearchServerResponse.Result", ""},
        {res, "identifier", 1, O, STR, "", ""},
        {res, "score", 2, O, FLT, "", ""},
        {res, "image", 3, O, MSG, ".trelvo.proto.Image", ""},
        {res, "trackingData", 4, O, MSG, ".trelvo.proto.TrackingData", ""},
        {res, "metadata", 5, O, STR, "", ""},
        {res, "data", 6, O, STR, "", ""},
    };

    // Maps a row's message name to its descriptor. An unknown name gives null, which the loop
    // turns into a test failure before anything is read from it.
    auto messageByName = [&](const std::string& name) -> const google::protobuf::DescriptorProto* {
        if (name == req)
            return &request;
        if (name == auth)
            return &request.nested_type(0);
        if (name == opt)
            return &options;
        if (name == resp)
            return &response;
        if (name == res)
            return &response.nested_type(0);
        return nullptr;
    };
    // The loop visits table rows, so a schema field without a row would go unnoticed there. This
    // sum catches it: 4 + 3 + 3 + 3 + 6 fields against 19 rows.
    int totalFields = request.field_size() + request.nested_type(0).field_size() + options.field_size() +
                      response.field_size() + response.nested_type(0).field_size();
    EXPECT_EQ(totalFields, static_cast<int>(rows.size()));
    // One counter per message, in the order of the names listed in the loop. A sixth message would
    // need a slot here, a name in that list and a branch in messageByName.
    std::vector<int> nextIndex(5, 0);
    for (const FieldRow& row : rows) {
        const google::protobuf::DescriptorProto* message = messageByName(row.message);
        ASSERT_NE(message, nullptr);
        static const char* order[] = {"VisualSearchServerRequest", "VisualSearchServerRequest.Authentication",
                                      "VisualSearchServerRequest.Options", "VisualSearchServerResponse",
                                      "VisualSearchServerResponse.Result"};
        int slot = 0;
        // The search has no end check. It stops because messageByName has already accepted the
        // name, and both lists hold the same five names.
        while (std::string(order[slot]) != row.message)
            ++slot;
        ASSERT_LT(nextIndex[slot], message->field_size()) << row.name;
        // Takes the next unread field of this message. The third Options row, for example, finds
        // its counter at 2 and is compared with retrievalMode.
        const FieldDescriptorProto& field = message->field(nextIndex[slot]++);
        EXPECT_EQ(field.name(), row.name);
        EXPECT_EQ(field.number(), row.number) << row.name;
        EXPECT_EQ(field.label(), row.label) << row.name;
        EXPECT_EQ(field.type(), row.type) << row.name;
        EXPECT_EQ(field.type_name(), row.typeName) << row.name;
        EXPECT_EQ(field.default_value(), row.defaultValue) << row.name;
        // default_value() also returns an empty string when no default is declared, so presence is
        // checked separately.
        EXPECT_EQ(field.has_default_value(), row.defaultValue[0] != '\0') << row.name;
        EXPECT_FALSE(field.has_options()) << row.name;
        // CopyTo() leaves JSON names out, so their absence is expected here; filling them in would
        // also change the size checked above.
        EXPECT_FALSE(field.has_json_name()) << row.name;
    }
}

TEST(VisualSearchProto, OptionsReadTheirDefaultsUntilSet)
{
    VisualSearchServerRequest_Options options;
    EXPECT_FALSE(options.has_desiredresults());
    EXPECT_FALSE(options.has_retrievalquality());
    EXPECT_FALSE(options.has_retrievalmode());
    EXPECT_EQ(options.desiredresults(), 1);
    EXPECT_EQ(options.retrievalquality(), VisualSearchServerRequest_Options::VERIFIED);
    EXPECT_EQ(options.retrievalmode(), VisualSearchServerRequest_Options::SPARSE);
    EXPECT_EQ(options.SerializeAsString(), "");

    // SPARSE is the default and has number 0, but setting it makes the field present, which yields
    // 18 00 where the untouched message gave no bytes.
    options.set_retrievalmode(VisualSearchServerRequest_Options::SPARSE);
    EXPECT_TRUE(options.has_retrievalmode());
    EXPECT_EQ(hex(options.SerializeAsString()), "18 00");

    // The quality stops at 1 and the mode at 2, so the number 2 is valid for one and not for the
    // other.
    EXPECT_TRUE(VisualSearchServerRequest_Options::RetrievalMode_IsValid(2));
    EXPECT_FALSE(VisualSearchServerRequest_Options::RetrievalMode_IsValid(3));
    EXPECT_FALSE(VisualSearchServerRequest_Options::RetrievalQuality_IsValid(2));
}

TEST(VisualSearchProto, RequestFieldsSerializeInNumberOrder)
{
    VisualSearchServerRequest request;
    request.set_databasename("db");
    EXPECT_EQ(hex(request.SerializeAsString()), "22 02 64 62");

    // Set in reverse order; the wire order is 2, 3, 4, 5.
    request.mutable_queryimage()->set_data("J");
    request.mutable_options()->set_desiredresults(2);
    request.mutable_options()->set_retrievalquality(VisualSearchServerRequest_Options::VERIFIED);
    request.mutable_options()->set_retrievalmode(VisualSearchServerRequest_Options::IMAGE);
    // The token holds a zero byte and FF to show that a bytes field is written by length and does
    // not end at a zero.
    request.mutable_authentication()->set_authtoken(bytes({0x00, 0xFF}));
    request.mutable_authentication()->set_channelid(7);
    request.mutable_authentication()->set_applicationid("a");
    // The authentication has length 9: 3 bytes for the application ID, 2 for the channel and 4 for
    // the token. The options take 6 bytes, including 10 01 for VERIFIED, which is written although
    // it equals the default. The image closes with field 5.
    EXPECT_EQ(hex(request.SerializeAsString()),
              "12 09 0A 01 61 10 07 1A 02 00 FF "
              "1A 06 08 02 10 01 18 02 "
              "22 02 64 62 "
              "2A 03 12 01 4A");

    // Serialization does not require databaseName.
    VisualSearchServerRequest withoutName;
    // Touching the options makes them present, so an empty field 3 is written. The missing
    // databaseName shows in IsInitialized() but does not stop the partial serializer.
    withoutName.mutable_options();
    EXPECT_EQ(hex(withoutName.SerializePartialAsString()), "1A 00");
    EXPECT_FALSE(withoutName.IsInitialized());
}

TEST(VisualSearchProto, OutOfRangeOptionsParseIntoUnknownFields)
{
    // 18 07 is retrieval mode 7 and 10 02 is quality 2, each one outside its enumeration.
    const std::vector<std::string> inputs = {bytes({0x18, 0x07}), bytes({0x10, 0x02})};
    for (const std::string& input : inputs) {
        VisualSearchServerRequest_Options options;
        ASSERT_TRUE(options.ParseFromString(input)) << hex(input);
        EXPECT_FALSE(options.has_retrievalmode());
        EXPECT_FALSE(options.has_retrievalquality());
        EXPECT_EQ(options.retrievalmode(), VisualSearchServerRequest_Options::SPARSE);
        EXPECT_EQ(options.retrievalquality(), VisualSearchServerRequest_Options::VERIFIED);
        // The unknown value is the message's sole content, so writing it out must give back the
        // input exactly.
        EXPECT_EQ(options.SerializeAsString(), input);
    }
}

// Adds a result whose tracking data is present in either case. Without a version that data lacks a
// required field, which makes the whole response incomplete. The response owns the returned
// result, so the pointer must not be deleted or used after the response is gone.
VisualSearchServerResponse_Result* addTrackedResult(VisualSearchServerResponse& response, bool withVersion)
{
    VisualSearchServerResponse_Result* result = response.add_result();
    result->set_identifier("r");
    TrackingData* data = result->mutable_trackingdata();
    if (withVersion)
        data->set_version(TDV_1_0);
    return result;
}

TEST(VisualSearchProto, ResponseRoundTripThroughGzip)
{
    VisualSearchServerResponse response;
    const std::string token = bytes({0x00, 0x01, 0x00, 0xFE, 0x80});
    response.set_authtoken(token);
    // C3 opens a two-byte UTF-8 sequence and 28 cannot continue it. The text must still come back
    // unchanged, so a server's badly encoded error message does not cost the whole response.
    response.set_errormessage("\xC3\x28 not UTF-8");
    VisualSearchServerResponse_Result* result = addTrackedResult(response, true);
    result->set_score(0.75f);
    result->set_metadata("meta");
    // The field is declared as a string yet carries arbitrary bytes, including a zero, and must
    // keep all three.
    result->set_data(bytes({0xFF, 0x00, 0x41}));
    result->mutable_image()->set_data("jpeg");
    // This result has no tracking data at all, which is allowed. Adding it does not invalidate the
    // pointer to the first one, which is read again below, because repeated messages are held by
    // pointer.
    response.add_result()->set_identifier("second");

    std::string body;
    ASSERT_TRUE(trelvo::serializeToGzipString(response, 1, body));
    VisualSearchServerResponse parsed;
    ASSERT_TRUE(trelvo::parseFromGzipString(parsed, body));
    EXPECT_EQ(parsed.authtoken(), token);
    EXPECT_EQ(parsed.errormessage(), response.errormessage());
    ASSERT_EQ(parsed.result_size(), 2);
    EXPECT_EQ(parsed.result(0).identifier(), "r");
    EXPECT_EQ(parsed.result(0).score(), 0.75f);
    EXPECT_EQ(parsed.result(0).metadata(), "meta");
    EXPECT_EQ(parsed.result(0).data(), result->data());
    EXPECT_EQ(parsed.result(0).image().data(), "jpeg");
    EXPECT_TRUE(parsed.result(0).has_trackingdata());
    EXPECT_FALSE(parsed.result(1).has_trackingdata());
    // Compares the complete messages, which also covers fields not checked one by one, such as the
    // identifier of the second result.
    EXPECT_EQ(parsed.SerializeAsString(), response.SerializeAsString());
}

TEST(VisualSearchProto, ResponseWithAnIncompleteResultIsRejectedWhole)
{
    VisualSearchServerResponse response;
    response.set_authtoken("secret-token-123");
    addTrackedResult(response, true);
    // The second result has tracking data but no version, so one bad element among good ones is
    // what gets tested.
    addTrackedResult(response, false);
    EXPECT_FALSE(response.IsInitialized());

    const std::string body = gzipPartial(response);
    VisualSearchServerResponse parsed;
    // Capturing has to start before the parse, as the failure message is written during it.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(trelvo::parseFromGzipString(parsed, body));
    const std::string log = testing::internal::GetCapturedStderr();
    // The message must give the full path to the missing field. The index counts from zero, so
    // result[1] is the second result.
    EXPECT_NE(log.find("result[1].trackingData.version"), std::string::npos) << log;
    // The token was set in the same response, so printing the message along with the error would
    // show up here.
    EXPECT_EQ(log.find("secret-token-123"), std::string::npos) << log;

    // The same bytes read partially keep both results.
    VisualSearchServerResponse partial;
    EXPECT_TRUE(partial.ParsePartialFromString(response.SerializePartialAsString()));
    EXPECT_EQ(partial.result_size(), 2);
}

TEST(VisualSearchProto, InflatedResponseIsCappedAt64MiB)
{
    struct Case {
        std::size_t messageBytes;
        bool parses;
    };
    // errorMessage: tag, a four-byte length, then the text.
    const std::size_t limit = std::size_t(64) << 20;
    // The limit itself, 67108864 bytes, must still parse, and one byte more must fail.
    const std::vector<Case> cases = {{limit, true}, {limit + 1, false}};
    for (const Case& c : cases) {
        VisualSearchServerResponse response;
        // Five bytes of overhead leave 67108859 characters in the first case. A length between
        // 2^21 and 2^28 takes four varint bytes, so the tag makes it five; the assertion below
        // confirms the sum.
        response.mutable_errormessage()->assign(c.messageBytes - 5, 'x');
        ASSERT_EQ(response.ByteSizeLong(), c.messageBytes);
        std::string body;
        // A run of one letter compresses to a small fraction of its size, so the body stays far
        // below the limit in both cases. The cap must therefore count inflated bytes, not received
        // ones.
        ASSERT_TRUE(trelvo::serializeToGzipString(response, 1, body));
        VisualSearchServerResponse parsed;
        EXPECT_EQ(trelvo::parseFromGzipString(parsed, body), c.parses) << c.messageBytes;
    }
}

TEST(VisualSearchProto, LogTextHidesEveryAuthToken)
{
    VisualSearchServerRequest request;
    request.set_databasename("db");
    request.mutable_authentication()->set_applicationid("app");
    request.mutable_authentication()->set_authtoken("request-secret");
    VisualSearchServerResponse response;
    response.set_authtoken("response-secret");
    response.add_result()->set_identifier("id");

    // The request holds its token in a nested message and the response at the top level, so both
    // depths are covered. The text is expected on a single line, with the other fields still
    // readable.
    const std::string requestText = trelvo::common::visualSearchMessageLogText(request);
    const std::string responseText = trelvo::common::visualSearchMessageLogText(response);
    EXPECT_EQ(requestText, "authentication { applicationId: \"app\" authToken: \"<hidden>\" } databaseName: \"db\"");
    EXPECT_EQ(responseText, "authToken: \"<hidden>\" result { identifier: \"id\" }");
    // The messages themselves keep their tokens.
    EXPECT_EQ(request.authentication().authtoken(), "request-secret");
    // Had the placeholder been written into the message itself, a request logged before sending
    // would go out with the wrong token.
    EXPECT_EQ(response.authtoken(), "response-secret");

    // Without a token nothing is added.
    VisualSearchServerRequest plain;
    plain.set_databasename("db");
    // The placeholder must not appear for an absent token, or the log would suggest that one was
    // sent.
    EXPECT_EQ(trelvo::common::visualSearchMessageLogText(plain), "databaseName: \"db\"");
}

}  // namespace
