#pragma once

namespace quillmar {

class KanbanCardView;

// How a card view reports to its column: an edited card (text or colour)
// and a request to delete the card.
class KanbanCardViewDelegate {
public:
    virtual ~KanbanCardViewDelegate() = default;
    virtual void cardViewDidUpdateCard(KanbanCardView* cardView) = 0;
    virtual void cardViewDidRequestDelete(KanbanCardView* cardView) = 0;
};

} // namespace quillmar
