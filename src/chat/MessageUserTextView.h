#pragma once

#include "chat/MessageTextView.h"

namespace quillmar {

// What the user typed, or an attached file's path, as plain text in the
// body font. Editable in a user row (an edit can be sent again), read-only
// in an attachment row.
class MessageUserTextView : public MessageTextView {
    Q_OBJECT

public:
    explicit MessageUserTextView(QWidget* parent = nullptr);

    void setUp() override;
    // Replaces the whole text, styled plainly, and sizes the view to it.
    void setText(const QString& text);

protected:
    void themeDidChange() override;
    void baseFontDidChange() override;
};

} // namespace quillmar
