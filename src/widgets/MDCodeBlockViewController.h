#pragma once

#include "markdown/MessageAttachment.h"
#include "theme/ViewController.h"

#include <QPointer>

namespace quillmar {

class MDCodeBlockActionController;

// The panel behind a fenced code block: a rounded, coloured, bordered view
// with no content. It notices the pointer and brings the host's shared copy
// button to its top right corner while the pointer is over it.
class MDCodeBlockViewController : public ViewController {
    Q_OBJECT
public:
    // How long the copy button fades in or out.
    static constexpr double FadeSeconds = 0.23;

    explicit MDCodeBlockViewController(QObject* parent = nullptr);

    // The host's shared copy button (weak).
    QPointer<MDCodeBlockActionController> codeblockActionCtroller;
    MessageAttachmentPointer attachment;
    // Set by a host that tracks the pointer over the panel itself (one that
    // paints the panel below its text and keeps the view hidden).
    bool pointerInside = false;

    void setUpAppearance() override;
    void applyTheme() override;

    // Moves the shared copy button to this block's top right corner, when it
    // serves this block; the button keeps its size.
    void positionCopyAction();
    // Pointer hover: entering brings the button here in its idle look and
    // fades it in; leaving forgets the block and fades the button out.
    void mouseEntered();
    void mouseExited();

protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MDCodeBlockActionController;
    // Leaving the panel or the copy button ends the hover unless the pointer
    // is still over one of them.
    void exitUnlessOverCopyButton();
};

} // namespace quillmar
