// Choosing a theme in the running application: every pane repaints in it at
// once, and the open note keeps its selection, scroll position and undo steps.
#include "ApplicationFixture.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "platform/text/UndoManager.h"
#include "settings/Preferencer.h"
#include "settings/PreferencesWindowController.h"
#include "settings/SettingThemeViewController.h"
#include "theme/ThemeService.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace quillmar::test {
namespace {

// How far apart two colours are to the eye, by their lightness.
int contrast(const QColor& a, const QColor& b) {
    return std::abs(a.lightness() - b.lightness());
}

// The pixel of the image that stands out most from the background.
QColor mostContrasting(const QImage& image, const QColor& background) {
    QColor found = background;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (contrast(pixel, background) > contrast(found, background))
                found = pixel;
        }
    }
    return found;
}

// The colour drawn when color is painted over an opaque background.
QColor drawnOver(const QColor& color, const QColor& background) {
    const double alpha = color.alphaF();
    return QColor::fromRgbF(color.redF() * alpha + background.redF() * (1 - alpha),
                            color.greenF() * alpha + background.greenF() * (1 - alpha),
                            color.blueF() * alpha + background.blueF() * (1 - alpha));
}

// Equal but for the rounding of antialiased edges.
bool isClose(const QColor& drawn, const QColor& expected) {
    return std::abs(drawn.red() - expected.red()) <= 6 &&
           std::abs(drawn.green() - expected.green()) <= 6 &&
           std::abs(drawn.blue() - expected.blue()) <= 6;
}

class ThemeWindowTest : public ApplicationFixture {
protected:
    void TearDown() override {
        Preferencer::shared().closeWindow();
        if (const auto light = installedTheme("builtin:light"))
            ThemeService::shared().selectTheme(*light);
        ApplicationFixture::TearDown();
    }

    static std::optional<InstalledTheme> installedTheme(const QString& id) {
        for (const InstalledTheme& theme : ThemeService::shared().themes()) {
            if (theme.id == id)
                return theme;
        }
        return std::nullopt;
    }

    // Opens Settings from the menu and clicks the Theme & Colors row.
    SettingThemeViewController* openThemePage() {
        app().mainMenu().openSettings->trigger();
        PreferencesWindowController& settings = Preferencer::shared().preferencesWindowController();
        if (!waitUntil([&] { return settings.window()->isVisible(); }))
            return nullptr;
        const int row = static_cast<int>(Preferencer::Tab::theme);
        QListWidget* sidebar = settings.sidebar();
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {},
                          sidebar->visualItemRect(sidebar->item(row)).center());
        auto* page = dynamic_cast<SettingThemeViewController*>(settings.page(row));
        if (!page || !waitUntil([&] { return page->view()->isVisible(); }))
            return nullptr;
        return page;
    }

    // Clicks the theme's row in the list of installed themes.
    static void clickThemeRow(SettingThemeViewController& page, const QString& id) {
        const QList<InstalledTheme>& themes = ThemeService::shared().themes();
        for (int row = 0; row < themes.size(); ++row) {
            if (themes[row].id != id)
                continue;
            QListWidget* table = page.themeTable();
            table->scrollToItem(table->item(row));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualItemRect(table->item(row)).center());
        }
    }
};

TEST_F(ThemeWindowTest, EveryPaneRepaintsInTheChosenThemeAndTheNoteKeepsItsState) {
    QByteArray content;
    for (int line = 0; line < 120; ++line)
        content += "Line " + QByteArray::number(line) + " of the note\n";
    launch({writeFile("Documents/Quillmar/Plan.md", content)});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == content; }));
    // Typed text to undo, a selection and a scrolled view, all of which the
    // theme changes leave as they are.
    NoteTextView* text = pane.shownNote()->textView();
    text->setFocus();
    text->setSelectedRange(Range(0, 0));
    QTest::keyClicks(text, "Typed ");
    const QString typed = text->string();
    const Range selected(10, 20);
    text->setSelectedRange(selected);
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum() / 2);
    const int scrolled = text->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    for (const char* id : {"builtin:dark", "builtin:jade-dark", "builtin:light"}) {
        SCOPED_TRACE(id);
        SettingThemeViewController* page = openThemePage();
        ASSERT_NE(page, nullptr);
        clickThemeRow(*page, id);
        ASSERT_EQ(ThemeService::shared().selectedTheme().id, id);
        const ThemeService& theme = ThemeService::shared();

        // Settings stays open over the window: its sidebar changes with it.
        const QImage settingsShot =
            Preferencer::shared().preferencesWindowController().window()->grab().toImage();
        EXPECT_EQ(settingsShot.pixelColor(100, settingsShot.height() - 30),
                  theme.color(ThemeColorKey::sidebarBackground));
        Preferencer::shared().closeWindow();

        // The note's page and its words, once it has restyled its text.
        ASSERT_TRUE(waitUntil([&] { return text->isFormatted() && !text->hasScheduledChunk(); }));
        const QImage note = text->viewport()->grab().toImage();
        const QColor paper = note.pixelColor(note.width() - 40, note.height() / 2);
        EXPECT_EQ(paper, theme.color(ThemeColorKey::commonBackground));
        const QColor words =
            mostContrasting(note.copy(0, 0, note.width() / 2, note.height()), paper);
        EXPECT_TRUE(isClose(words, drawnOver(theme.color(ThemeColorKey::textColor), paper)))
            << words.name().toStdString() << " on " << paper.name().toStdString();

        // The assistant's pane on the right.
        const QImage assistant = rightPane()->grab().toImage();
        EXPECT_EQ(assistant.pixelColor(assistant.width() / 2, assistant.height() / 3),
                  theme.color(ThemeColorKey::windowBackground));

        // The toolbar, and an icon that stands out from it in the theme's text colour.
        auto* toggle = qobject_cast<QToolButton*>(
            app().toolbar().widgetForAction(app().mainMenu().toggleSidebarLeft));
        ASSERT_NE(toggle, nullptr);
        const QImage button = toggle->grab().toImage();
        const QColor bar = button.pixelColor(0, 0);
        EXPECT_EQ(bar, theme.color(ThemeColorKey::windowBackground));
        const QColor icon = mostContrasting(button, bar);
        EXPECT_TRUE(isClose(icon, drawnOver(theme.color(ThemeColorKey::textColor), bar)))
            << icon.name().toStdString() << " on " << bar.name().toStdString();

        EXPECT_EQ(text->string(), typed);
        EXPECT_EQ(text->selectedRange(), selected);
        EXPECT_EQ(text->verticalScrollBar()->value(), scrolled);
    }
    text->undoManager()->undo();
    EXPECT_EQ(text->string(), QString::fromUtf8(content));
}

} // namespace
} // namespace quillmar::test
