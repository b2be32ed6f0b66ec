#pragma once

#include "theme/ThemeView.h"

#include <QImage>
#include <QPointer>

namespace quillmar {

// A pill-shaped, translucent capsule holding a search field with its icon and,
// at the trailing end, an accessory (the search controls or the find bar's
// replace buttons). Every child lives in content(); the capsule lays them out
// itself: the icon at the leading end, the field across the middle, the
// accessory at its fitting size at the trailing end. What lies behind it in
// the window shows through, blurred; its edge follows the desktop's contrast
// preference.
class SidebarSearchView : public ThemeView {
    Q_OBJECT
public:
    explicit SidebarSearchView(QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QWidget* accessoryView() const { return accessoryView_; }
    // Replaces the accessory (the old one is removed from the capsule).
    void setAccessoryView(QWidget* accessory);

    void applyTheme() override;
    // Places the children as described above.
    void layOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window behind the capsule, blurred, in the capsule's coordinates.
    QImage backdrop() const;

    QWidget* content_;
    QPointer<QWidget> accessoryView_;
};

} // namespace quillmar
