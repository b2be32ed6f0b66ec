#pragma once

#include "kanban/KanbanCardSystemColor.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace quillmar {

// The preview of a dragged card in the gap a column opens for it: a tile in
// the card's colour showing the card's text ("Empty" for a blank text, none
// without a text). The card list places, sizes and fades it.
class KanbanDropPlacementView : public QWidget {
    Q_OBJECT

public:
    explicit KanbanDropPlacementView(QWidget* parent = nullptr);
    ~KanbanDropPlacementView() override;

    // Shows another card's colour and text; the same values change nothing.
    void configure(std::optional<KanbanCardSystemColor> colorName,
                   std::optional<QString> displayText);
    std::optional<KanbanCardSystemColor> colorName() const { return colorName_; }
    QLabel* textLabel() const { return textLabel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateLabel();

    QLabel* textLabel_;
    std::optional<KanbanCardSystemColor> colorName_;
    std::optional<QString> displayText_;
};

} // namespace quillmar
