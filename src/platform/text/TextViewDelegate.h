#pragma once

#include "platform/core/Range.h"

#include <QString>
#include <QVariant>
#include <cstdint>

class QMenu;

namespace quillmar {

class TextView;

// What a text view asks of and tells its owner. Every answer has a default, so
// an owner overrides only what it needs.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;

    // Whether the characters in range may be replaced by replacement (null for
    // a change of attributes only).
    virtual bool textViewShouldChangeText(TextView*, Range, const QString*) { return true; }
    virtual void textDidChange(TextView*) {}
    virtual void textViewDidChangeSelection(TextView*) {}
    // Runs a command in the view's place; true when it was handled.
    virtual bool textViewDoCommand(TextView*, const QString&) { return false; }
    // A click on a link; true when it was handled.
    virtual bool textViewClickedOnLink(TextView*, const QVariant&, std::int64_t) { return false; }
    // The context menu the view is about to show; the owner may add to it.
    virtual void textViewWillShowMenu(TextView*, QMenu&) {}
};

} // namespace quillmar
