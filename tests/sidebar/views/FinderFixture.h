#pragma once

#include "platform/core/UserDefaults.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/PlainTextStorage.h"
#include "platform/text/TextContainer.h"
#include "platform/text/UndoManager.h"
#include "sidebar/NoteSearchQuery.h"
#include "sidebar/views/NoteFinder.h"
#include "support/TestSupport.h"
#include "textkit/QMTextView.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace quillmar::test {

// A note text view over its own text system, shown in a window, with a note
// finder over it and user defaults in a temporary folder.
class FinderFixture : public testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.json"))));
        container.setWidthTracksTextView(true);
        manager.addTextContainer(&container);
        manager.setTextStorage(storage);
        view = std::make_unique<QMTextView>(&container);
        view->resize(400, 300);
        view->undoManager()->setGroupsByEvent(false);
        finder = std::make_unique<NoteFinder>(view.get(), view.get());
    }
    void TearDown() override {
        finder.reset();
        view.reset();
        UserDefaults::setStandard(nullptr);
    }

    static std::optional<NoteSearchQuery> query(const QString& text,
                                                NoteSearchOptions options = {}) {
        return NoteSearchQuery::make(text, options);
    }
    // Sets the text, opens the finder and searches without revealing.
    void start(const QString& text, const QString& find, NoteSearchOptions options = {}) {
        view->setString(text);
        finder->beginFinding();
        finder->search(query(find, options), false);
    }
    QString text() const { return view->string(); }

    TemporaryFolder folder;
    std::shared_ptr<PlainTextStorage> storage = std::make_shared<PlainTextStorage>();
    LayoutManager manager;
    TextContainer container{QSizeF(400, TextContainer::UnlimitedHeight)};
    std::unique_ptr<QMTextView> view;
    std::unique_ptr<NoteFinder> finder;
};

} // namespace quillmar::test
