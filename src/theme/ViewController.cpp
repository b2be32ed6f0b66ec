/*
 * Runs a lazily loaded view through its life. The first view() call loads the widget, starts
 * filtering its events and calls viewDidLoad(), which sets up the appearance once; from then on
 * Show, Hide and Resize events become the lifecycle calls. Colours are applied at set-up, when the
 * view is shown and on a theme notification, all through the virtual applyTheme(), so an override
 * takes part each time.
 */
#include "theme/ViewController.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "theme/DynamicThemeColor.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QEvent>

namespace quillmar {

ViewController::ViewController(QObject* parent)
    : QObject(parent) {}

ViewController::~ViewController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    children_.clear();
    // view_ is a QPointer, so it is already null here when a parent widget destroyed the view, and
    // deleting null does nothing.
    delete view_.data();
}

QWidget* ViewController::view() {
    if (view_.isNull()) {
        view_ = loadView();
        view_->installEventFilter(this);
        // Called only after view_ is set: set-up overrides call view() themselves, and would load
        // a second widget otherwise.
        viewDidLoad();
    }
    return view_;
}

void ViewController::addChild(std::unique_ptr<ViewController> child) {
    child->parentController_ = this;
    children_.push_back(std::move(child));
}

std::unique_ptr<ViewController> ViewController::removeChild(ViewController* child) {
    const auto found =
        std::ranges::find_if(children_, [&](const std::unique_ptr<ViewController>& owned) {
            return owned.get() == child;
        });
    if (found == children_.end()) {
        return nullptr;
    }
    // Ownership leaves the slot before erase(), which would otherwise destroy the child.
    std::unique_ptr<ViewController> removed = std::move(*found);
    children_.erase(found);
    removed->parentController_ = nullptr;
    return removed;
}

QWidget* ViewController::loadView() {
    return new QWidget;
}

void ViewController::viewDidLoad() {
    if (!initOne_) {
        setUpAppearance();
    }
}

void ViewController::viewWillAppear() {
    applyTheme();
}

void ViewController::setUpAppearance() {
    initOne_ = true;
    if (!observesTheme_) {
        observesTheme_ = true;
        NotificationCenter::defaultCenter().addObserver(
            this, notifications::systemThemeUpdated, [this](const Notification&) { applyTheme(); });
    }
    applyTheme();
    if (isViewLoaded()) {
        applyInterfaceFont(view_, 1.0);
    }
}

void ViewController::applyTheme() {
    if (!isViewLoaded()) {
        return;
    }
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Window,
                     ThemeService::shared().color(ThemeColorKey::windowBackground));
    view_->setPalette(palette);
    view_->setAutoFillBackground(true);
    applyThemeColorsRecursively(view_);
}

bool ViewController::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous events come from the window system, such as minimising a window, and do not
    // count as appearing or disappearing.
    if (watched == view_ && !event->spontaneous()) {
        switch (event->type()) {
        case QEvent::Show:
            viewWillAppear();
            viewDidAppear();
            break;
        case QEvent::Hide:
            viewWillDisappear();
            viewDidDisappear();
            break;
        case QEvent::Resize:
            viewDidLayout();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillmar
