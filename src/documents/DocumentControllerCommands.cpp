/*
 * Finds two optional interfaces on a controller by runtime cast and relays zoom and secret content
 * calls to them. The casts run once, in the constructor; every relayed call then tests the stored
 * pointer first. The pointers do not own the child, so it must outlive this object.
 */
#include "documents/DocumentControllerCommands.h"

#include "documents/TextZoomControlling.h"
#include "theme/SecretContentControlling.h"
#include "theme/ViewController.h"

namespace quillmar {

// A dynamic_cast of null gives null, so an absent child needs no test. The casts are independent:
// a child may adopt just one interface.
DocumentControllerCommands::DocumentControllerCommands(ViewController* child)
    : secretContent_(dynamic_cast<SecretContentControlling*>(child))
    , textZoom_(dynamic_cast<TextZoomControlling*>(child)) {}

bool DocumentControllerCommands::canZoomIn() const {
    return textZoom_ && textZoom_->canZoomIn();
}

bool DocumentControllerCommands::canZoomOut() const {
    return textZoom_ && textZoom_->canZoomOut();
}

void DocumentControllerCommands::zoomIn() {
    if (textZoom_)
        textZoom_->zoomIn();
}

void DocumentControllerCommands::zoomOut() {
    if (textZoom_)
        textZoom_->zoomOut();
}

bool DocumentControllerCommands::canToggleSecretContent() const {
    return secretContent_ && secretContent_->canToggleSecretContent();
}

bool DocumentControllerCommands::isSecretContent() const {
    return secretContent_ && secretContent_->isSecretContent();
}

bool DocumentControllerCommands::isSecretContentUnlocked() const {
    return secretContent_ && secretContent_->isSecretContentUnlocked();
}

void DocumentControllerCommands::setSecretContentEnabled(bool enabled) {
    if (secretContent_)
        secretContent_->setSecretContentEnabled(enabled);
}

// False covers both a missing interface and the child's own false.
bool DocumentControllerCommands::lockSecretContent() {
    return secretContent_ && secretContent_->lockSecretContent();
}

} // namespace quillmar
