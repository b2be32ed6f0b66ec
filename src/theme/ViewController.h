#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace quillmar {

// A controller with one view, loaded on first use, and the lifecycle calls
// subclasses build on: load, did load, will/did appear, will/did disappear
// and layout. It owns its child controllers and its view (unless a parent
// widget destroyed the view first). The view follows the theme: it paints the
// window background colour, re-colours its tree on "SystemThemeUpdated" and
// uses the interface fonts.
class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    // The view; loads it (loadView(), then viewDidLoad()) on first use.
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }

    void addChild(std::unique_ptr<ViewController> child);
    // Gives the child back to the caller; none when it is not a child.
    std::unique_ptr<ViewController> removeChild(ViewController* child);
    const std::vector<std::unique_ptr<ViewController>>& childControllers() const {
        return children_;
    }
    ViewController* parentController() const { return parentController_; }

    // One-time set-up of the appearance: observes the theme, colours the
    // view and moves it to the interface fonts. Overrides call the base.
    virtual void setUpAppearance();
    // Re-colours the view; does nothing (and loads nothing) before the view
    // is loaded. Overrides usually call the base.
    virtual void applyTheme();

protected:
    // Makes the view; the default is an empty widget.
    virtual QWidget* loadView();
    // Overrides call the base first: it sets the appearance up once.
    virtual void viewDidLoad();
    // Overrides call the base: it re-colours the view.
    virtual void viewWillAppear();
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}
    // After the view changed size.
    virtual void viewDidLayout() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> view_;
    std::vector<std::unique_ptr<ViewController>> children_;
    ViewController* parentController_ = nullptr;
    bool initOne_ = false;
    bool observesTheme_ = false;
};

} // namespace quillmar
