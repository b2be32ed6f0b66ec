#pragma once

namespace quillmar {

class SecretContentControlling;
class TextZoomControlling;
class ViewController;

// The zoom and secret content commands as the main content controller
// forwards them to its shown child: to the child's SecretContentControlling or
// TextZoomControlling when it adopts them, and otherwise every getter answers
// false and every command does nothing. The child may be absent. A view of
// the moment: make one per command, on the main thread.
class DocumentControllerCommands {
public:
    explicit DocumentControllerCommands(ViewController* child);

    SecretContentControlling* secretContent() const { return secretContent_; }
    TextZoomControlling* textZoom() const { return textZoom_; }

    bool canZoomIn() const;
    bool canZoomOut() const;
    void zoomIn();
    void zoomOut();

    bool canToggleSecretContent() const;
    bool isSecretContent() const;
    bool isSecretContentUnlocked() const;
    void setSecretContentEnabled(bool enabled);
    // The child's answer; false without a conforming child.
    bool lockSecretContent();

private:
    SecretContentControlling* secretContent_ = nullptr;
    TextZoomControlling* textZoom_ = nullptr;
};

} // namespace quillmar
