#pragma once

namespace quillmar {

// The axis of a connector segment and of its line view.
enum class LineOrientation { horizontal = 0, vertical = 1 };

// The place of a segment in its relationship's chain; the first is start.
enum class LinePosition { start, middle, end };

// The zone of a segment under the pointer: its body, the end zone at the lower
// coordinate, the one at the higher coordinate, or anywhere else.
enum class LineCornerBorderPosition { midle, head, tail, none };

// The style of a segment view; every value is drawn the same.
enum class CanvasLineType { line, dash, dot };

} // namespace quillmar
