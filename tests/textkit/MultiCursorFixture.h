#pragma once

#include "platform/core/UserDefaults.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/PlainTextStorage.h"
#include "platform/text/TextContainer.h"
#include "platform/text/UndoManager.h"
#include "support/TestSupport.h"
#include "textkit/MultiCursorTextView.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace quillmar::test {

inline QFont multiCursorTestFont() {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    return font;
}

// A multi-caret view over its own text system, in a 400-point-wide window so
// the short test texts never wrap, with user defaults in a temporary folder.
class MultiCursorFixture : public testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.json"))));
        plain.setUsesFontLeading(false);
        plain.setDefaultFont(multiCursorTestFont());
        container.setWidthTracksTextView(true);
        plain.addTextContainer(&container);
        plain.setTextStorage(storage);
        view = std::make_unique<MultiCursorTextView>(&container);
        view->setTypingAttributes(Attributes{{AttributeName::Font, multiCursorTestFont()}});
        view->resize(400, 300);
        view->show();
        QApplication::setActiveWindow(view.get());
        view->setFocus();
        view->undoManager()->setGroupsByEvent(false);
    }
    void TearDown() override {
        view.reset();
        UserDefaults::setStandard(nullptr);
    }

    // Sets the text and applies the carets as they are listed.
    void start(const QString& text, const std::vector<Range>& carets) {
        view->setString(text);
        view->applyCursorRanges(carets);
    }
    std::vector<Range> carets() const { return view->multiCursorSelectedRanges(); }
    QString text() const { return view->string(); }
    // The point at the middle of the left edge of the character at index, in view coordinates.
    QPointF pointAt(std::int64_t index) {
        const QRectF box =
            view->layoutManager()->boundingRectForGlyphRange(Range(index, 0), &container);
        return box.center() + view->textContainerOrigin();
    }

    TemporaryFolder folder;
    std::shared_ptr<PlainTextStorage> storage = std::make_shared<PlainTextStorage>();
    LayoutManager plain;
    TextContainer container{QSizeF(400, TextContainer::UnlimitedHeight)};
    std::unique_ptr<MultiCursorTextView> view;
};

inline std::vector<Range> caretsAt(std::initializer_list<std::int64_t> locations) {
    std::vector<Range> ranges;
    for (const std::int64_t location : locations)
        ranges.emplace_back(location, 0);
    return ranges;
}

} // namespace quillmar::test

namespace quillmar {
inline void PrintTo(Range range, std::ostream* out) {
    *out << "(" << range.location << "," << range.length << ")";
}
} // namespace quillmar
