#pragma once

#include "settings/Preferencer.h"

#include <QLatin1StringView>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QWidget;

namespace quillmar {

class Preferenceable;
class ViewController;

// The settings window: a fixed sidebar listing the pages and a detail pane
// showing the selected page under its title. It owns the pages; closing the
// window only hides it. The frame is remembered in the user defaults.
class PreferencesWindowController : public QObject {
    Q_OBJECT
public:
    // Where the window frame is kept ("x y width height").
    static constexpr QLatin1StringView frameAutosaveKey{"NSWindow Frame QuillmarSettings"};
    static constexpr int minimumWidth = 920;
    static constexpr int minimumHeight = 600;

    // Every page must also be Preferenceable; anything else stops the process.
    explicit PreferencesWindowController(std::vector<std::unique_ptr<ViewController>> pages);
    ~PreferencesWindowController() override;

    QWidget* window() const { return window_; }
    qsizetype pageCount() const { return static_cast<qsizetype>(pages_.size()); }
    ViewController* page(qsizetype index) const;
    Preferenceable* preferenceable(qsizetype index) const;
    std::optional<qsizetype> selectedIndex() const { return selectedIndex_; }
    QListWidget* sidebar() const { return sidebar_; }
    QLabel* pageHeading() const { return pageHeading_; }
    QWidget* sidebarMaterial() const { return sidebarMaterial_; }

    // Shows the page at index; nothing for an index outside the pages or the
    // page already shown.
    void selectPage(qsizetype index);
    // Shows the first page of that tab; nothing when no page carries it.
    void selectPage(Preferencer::Tab tab);
    void applyTheme();
    // Closes (hides) the window; Ctrl+W in the window does the same.
    void closeWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    QWidget* makeRowCell(const Preferenceable& page) const;
    void restoreFrame();
    void saveFrame() const;
    void reloadLoadedPages();

    std::vector<std::unique_ptr<ViewController>> pages_;
    QPointer<QWidget> window_;
    QListWidget* sidebar_ = nullptr;
    QWidget* sidebarContainer_ = nullptr;
    QWidget* sidebarMaterial_ = nullptr;
    QWidget* detailView_ = nullptr;
    QLabel* pageHeading_ = nullptr;
    QWidget* pageContainer_ = nullptr;
    std::optional<qsizetype> selectedIndex_;
    bool restoringFrame_ = false;
};

} // namespace quillmar
