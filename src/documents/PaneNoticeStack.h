#pragma once

#include "documents/KeptTextNotice.h"
#include "documents/UnwrittenNoteTexts.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace quillmar {

class PaneNoticeView;

// The notices along the bottom of the main pane, one under another in the
// order they came, so that no notice takes the place of another that is
// still true.
//
// The notice of the item shown (why it opened read-only, that its file is
// gone and what leaving it does) is one at a time and goes with the item. A
// notice that names where something was kept (another program's version kept
// as a conflict copy, a text kept aside) stays until the person closes it: it
// may be all they are ever told of it, and the record behind it is forgotten
// once it shows.
class PaneNoticeStack : public QWidget {
    Q_OBJECT
public:
    explicit PaneNoticeStack(QWidget* parent = nullptr);

    // Shows the notice of the item shown in place of the one before.
    PaneNoticeView* showItemNotice(const QString& message);
    // None once the item's notice went or was closed.
    PaneNoticeView* itemNotice() const { return itemNotice_; }
    void removeItemNotice();

    // Adds a notice of where something was kept below those showing.
    PaneNoticeView* addKeptNotice(const QString& message);
    // The same for texts kept, whose sentences tell() rewrites.
    void addKeptTextNotice(const KeptTextNotice& notice);
    // Rewrites the sentence of the text whose wait ended, in the newest
    // notice that tells of it, to say where it went; false when none showing
    // does.
    bool tell(const UnwrittenNoteTexts::WaitEnded& ended);

    // The notices showing, oldest first.
    QList<PaneNoticeView*> notices() const;
    void applyTheme();

private:
    struct KeptTexts {
        QPointer<PaneNoticeView> view;
        KeptTextNotice notice;
    };

    PaneNoticeView* add(const QString& message);

    QVBoxLayout* layout_ = nullptr;
    QPointer<PaneNoticeView> itemNotice_;
    // Oldest first; a closed one is passed over.
    QList<KeptTexts> keptTexts_;
};

} // namespace quillmar
