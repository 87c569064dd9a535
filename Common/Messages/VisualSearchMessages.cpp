/*
 * Turns a protobuf message into one line of log text, walking a copy by reflection to mask its
 * authToken strings before printing, so the caller's message stays intact.
 */
#include "Common/Messages/VisualSearchMessages.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <memory>
#include <vector>

namespace trelvo {
namespace common {

namespace {

void hideTokens(google::protobuf::Message& message)
{
    const google::protobuf::Reflection* reflection = message.GetReflection();
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    // ListFields reports only fields that are set, so the MutableMessage call below does not
    // create absent submessages.
    reflection->ListFields(message, &fields);
    for (const google::protobuf::FieldDescriptor* field : fields) {
        if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                const int count = reflection->FieldSize(message, field);
                for (int i = 0; i < count; ++i)
                    hideTokens(*reflection->MutableRepeatedMessage(&message, field, i));
            } else {
                hideTokens(*reflection->MutableMessage(&message, field));
            }
        } else if (field->name() == "authToken" &&
                   field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_STRING && !field->is_repeated()) {
            // SetString works only on singular string fields, hence the type and repetition checks
            // before it.
            reflection->SetString(&message, field, "<hidden>");
        }
    }
}

}  // namespace

std::string visualSearchMessageLogText(const google::protobuf::Message& message)
{
    // New() makes an empty message of the same concrete type, which CopyFrom requires.
    std::unique_ptr<google::protobuf::Message> copy(message.New());
    copy->CopyFrom(message);
    hideTokens(*copy);
    return copy->ShortDebugString();
}

}  // namespace common
}  // namespace trelvo
