/*
 * Defines the destructor out of line, giving the class's vtable one home.
 */
#include "storage/ChatDocument.h"

namespace quillmar {

ChatDocument::~ChatDocument() = default;

} // namespace quillmar
