#pragma once

#include "platform/core/Range.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

namespace quillmar {

class TextView;

// Paints find highlights over a text view's viewport: every match in the
// accent colour at alpha 0.28, the current one at alpha 0.5. It is a
// drawing layer only, transparent to the mouse; the text, its attributes and
// undo are never touched. Only the matches in the visible area are measured.
class FindHighlightOverlay : public QWidget {
    Q_OBJECT
public:
    explicit FindHighlightOverlay(TextView* textView);

    // Matches sorted by location, without overlaps.
    void setHighlights(std::vector<Range> matches, std::optional<Range> current);
    const std::vector<Range>& matches() const { return matches_; }

    struct Box {
        QRectF rect; // viewport coordinates
        bool isCurrent = false;
    };
    // The boxes to fill for the matches in the visible area.
    std::vector<Box> visibleBoxes() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TextView> textView_;
    std::vector<Range> matches_;
    std::optional<Range> current_;
};

} // namespace quillmar
