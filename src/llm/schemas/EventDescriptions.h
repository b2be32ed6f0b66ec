#pragma once

// Text forms of the few schema records that print themselves in logs and
// debugging output. Strings are inserted as they are, without escaping;
// values without a text form of their own print as their compact JSON.

#include "llm/schemas/StreamEvents.h"

namespace quillmar::Components::Schemas {

QString description(const ResponseTextDeltaEvent& event);
QString description(const ResponseTextAnnotationDeltaEvent& event);
QString description(const ResponseTextDoneEvent& event);
QString description(const ResponseCreatedEvent& event);
QString description(const Response& response);
QString description(const ModelResponseProperties& properties);

} // namespace quillmar::Components::Schemas
