/*
 * Gives each test a shown text view of a chosen type, wired to its own storage, layout manager and
 * container. SetUp installs temporary user defaults before it builds the view, and TearDown undoes
 * both in reverse. Helpers parse markdown into tokens and set or read theme colours through the
 * shared theme service.
 */
#pragma once

#include "markdown/MDMarkdownParser.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/PlainTextStorage.h"
#include "platform/text/TextContainer.h"
#include "platform/text/UndoManager.h"
#include "support/TestSupport.h"
#include "textkit/QMTextView.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace quillmar::test {

// A markdown text view in a window, over real markdown text, with user
// defaults (and so theme overrides) in a temporary folder.
template <typename View = QMTextView> class WidgetFixture : public testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.json"))));
        container.setWidthTracksTextView(true);
        manager.addTextContainer(&container);
        manager.setTextStorage(storage);
        view = std::make_unique<View>(&container);
        view->resize(500, 400);
        view->show();
        QApplication::setActiveWindow(view.get());
        view->undoManager()->setGroupsByEvent(false);
        view->setUp();
    }
    // The order matters: the colour overrides are cleared while the temporary defaults are still
    // installed, pending events run while the view still exists, and the defaults are dropped
    // before the folder that holds their file is removed.
    void TearDown() override {
        ThemeService::shared().resetColorOverrides();
        QApplication::processEvents();
        view.reset();
        UserDefaults::setStandard(nullptr);
    }

    // Sets the text and returns the tokens of its blocks.
    QList<MDToken> setMarkdown(const QString& text) {
        view->setString(text);
        MDMarkdownParser parser;
        parser.setContent(text);
        QList<MDToken> tokens;
        while (const auto block = parser.parseNextBlock(0, true))
            tokens.append(block->tokens);
        return tokens;
    }
    static MDToken firstOf(const QList<MDToken>& tokens, MDTokenKind kind) {
        for (const MDToken& token : tokens) {
            if (token.kind() == kind)
                return token;
        }
        // This marks the test as failed but does not stop it, so the caller goes on with a default
        // token.
        ADD_FAILURE() << "no token of that kind";
        return {};
    }
    static void overrideColor(ThemeColorKey key, const char* hex) {
        ThemeService::shared().setColorOverride(QString::fromLatin1(hex), key);
    }
    static QColor themeColor(ThemeColorKey key) { return ThemeService::shared().color(key); }

    TemporaryFolder folder;
    std::shared_ptr<PlainTextStorage> storage = std::make_shared<PlainTextStorage>();
    LayoutManager manager;
    TextContainer container{QSizeF(500, TextContainer::UnlimitedHeight)};
    // Declared last and so destroyed first, before the container it was built on.
    std::unique_ptr<View> view;
};

} // namespace quillmar::test
