#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace quillmar {

class PreferencesWindowController;

// The one way into the settings window: it builds the window on first use and
// shows it, on a given page or on the page shown last, so there is at most
// one settings window in the process. Main thread only.
class Preferencer : public QObject {
    Q_OBJECT
public:
    // The pages in sidebar order; the values are their positions.
    enum class Tab { general = 0, theme = 1, markdown = 2, vendor = 3, source = 4, privacy = 5 };

    // How long after showing the window the requested page is selected.
    static constexpr std::chrono::milliseconds pageSelectionDelay{100};

    explicit Preferencer(std::chrono::milliseconds pageDelay = pageSelectionDelay,
                         QObject* parent = nullptr);
    ~Preferencer() override;

    // The process-wide instance, made on first use.
    static Preferencer& shared();

    // Shows the window, raises and activates it; pageDelay later selects the
    // first page of that tab (nothing when none carries it or it is already
    // shown) and then runs completion, whether or not a page was selected.
    void showSettings(Tab page, std::function<void()> completion = {});
    // The window controller, built with every page on first use.
    PreferencesWindowController& preferencesWindowController();
    // Shows and activates the window on the page it showed last.
    void showWindow();
    void closeWindow();

private:
    std::chrono::milliseconds pageDelay_;
    std::unique_ptr<PreferencesWindowController> windowController_;
};

// Makes the shared Preferencer the application's SettingsWindowOpener.
void installSettingsWindowOpener();

} // namespace quillmar
