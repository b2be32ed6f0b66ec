#pragma once

#include "documents/UnwrittenNoteTexts.h"

#include <QList>
#include <QString>

namespace quillmar {

// What a notice of the main pane says of note texts that could not be written
// to their files and were kept elsewhere: a sentence for each. A text that
// waited for its note's drive goes on once the drive is back (to the note,
// or to a note of its own: UnwrittenNoteTexts::WaitEnded), and its sentence
// is then rewritten to say where, so that the notice never says a text will
// go where it already went.
class KeptTextNotice {
public:
    // Adds the sentence told of the text kept for the note at path.
    void add(const QString& path, const QString& sentence);
    // Rewrites the sentence of the text that waited to say where it went;
    // false when the notice tells nothing of that text.
    bool tell(const UnwrittenNoteTexts::WaitEnded& ended);
    bool isEmpty() const { return sentences_.isEmpty(); }
    QString message() const;

    // The sentence that says where a text went once it waited no more.
    static QString sentence(const UnwrittenNoteTexts::WaitEnded& ended);

private:
    struct Sentence {
        QString path;
        QString text;
    };

    QList<Sentence> sentences_;
};

} // namespace quillmar
