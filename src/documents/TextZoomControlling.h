#pragma once

namespace quillmar {

// What a document controller shown in the centre pane offers to the zoom
// commands and their validation. The text is zoomed by its base font size, one
// point a step, within the note font limits (9 to 34 points). Main thread only.
class TextZoomControlling {
public:
    // The size a zoom command adds or takes away, in points.
    static constexpr double zoomStep = 1.0;

    virtual ~TextZoomControlling() = default;

    // The current base font size is below the largest size.
    virtual bool canZoomIn() const = 0;
    // The current base font size is above the smallest size.
    virtual bool canZoomOut() const = 0;
    // Enlarges the text by zoomStep.
    virtual void zoomIn() = 0;
    // Shrinks the text by zoomStep.
    virtual void zoomOut() = 0;

    // The answers of canZoomIn() and canZoomOut() for a base font size, for
    // controllers that measure their own font.
    static bool canZoomInFrom(double pointSize);
    static bool canZoomOutFrom(double pointSize);

protected:
    TextZoomControlling() = default;
    TextZoomControlling(const TextZoomControlling&) = default;
    TextZoomControlling& operator=(const TextZoomControlling&) = default;
};

} // namespace quillmar
