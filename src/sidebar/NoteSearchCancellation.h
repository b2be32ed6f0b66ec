#pragma once

#include "platform/core/Dispatch.h"

namespace quillmar {

// The token of one search, shared by every thread that works for it: set
// once by the session, checked by the walk, the scans and the delivery.
using NoteSearchCancellation = dispatch::CancellationFlag;

} // namespace quillmar
