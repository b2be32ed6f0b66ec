#pragma once

#include "theme/ViewController.h"

#include <QPointer>
#include <QPushButton>

namespace quillmar {

class MDCodeBlockViewController;

// The copy button of a text view's code blocks: one per host, shared by all
// of its blocks. While the pointer is over a block it sits at the block's top
// right corner; a click copies the block's code and shows a tick for a while.
class MDCodeBlockActionController : public ViewController {
    Q_OBJECT
public:
    // The view's size: small enough for a block's corner.
    static constexpr int ButtonSide = 24;

    explicit MDCodeBlockActionController(QObject* parent = nullptr);

    QPushButton* copyButton() const { return copyButton_.data(); }
    void setCopyButton(QPushButton* button);
    MDCodeBlockViewController* codeblockController() const { return codeblockController_.data(); }
    void setCodeblockController(MDCodeBlockViewController* controller);
    // True when the host is the note editor (the offsets from the block differ).
    bool isNoteView = false;
    // How long the tick stays after a copy (tests shorten it).
    double copiedLookSeconds = 2.0;

    // The button's two looks: "copyTemplate" in the text colour, and
    // "checkTemplate" in the system green after a copy.
    static void showIdleLook(QAbstractButton* button);
    static void showCopiedLook(QAbstractButton* button);
    // The name of the image the button shows ("copyTemplate" or "checkTemplate").
    static QString lookImageName(const QAbstractButton* button);

    void setUpAppearance() override;
    void applyTheme() override;

    // The button's action: takes the copied look, copies the served block's
    // code and schedules the return to the idle look. Serving no block, it
    // only shows the tick (the next hover clears it).
    void copyAction(QAbstractButton* sender);

protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QPushButton> copyButton_;
    QPointer<MDCodeBlockViewController> codeblockController_;
};

} // namespace quillmar
