#include "documents/ConflictCopiesNotice.h"

#include "storage/PathComponents.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace quillmar {

void ConflictCopiesNotice::add(const QString& copyPath, bool heldOpen) {
    // A copy on record may be told again by the save that kept it.
    if (std::ranges::none_of(copies_, [&](const Copy& copy) { return copy.path == copyPath; })) {
        copies_.append({copyPath, heldOpen});
    }
}

QString ConflictCopiesNotice::message() const {
    return whatHappened() + u' ' + whereTheyAre();
}

QString ConflictCopiesNotice::whatHappened() const {
    const QString name = lastPathComponent(file_);
    const auto isHeld = [](const Copy& copy) { return copy.heldOpen; };
    const bool anyHeld = std::ranges::any_of(copies_, isHeld);
    const bool anyChanged = !std::ranges::all_of(copies_, isHeld);
    if (anyHeld && anyChanged) {
        //: Main pane notice of conflict copies, first sentence, when another program changed the
        //: file at one save and held it open for writing at another; %1 is the file's name
        return tr("“%1” was changed by another program while you were editing it, and held open "
                  "by one that may go on writing into the copy kept of it.")
            .arg(name);
    }
    if (anyHeld) {
        //: Main pane notice of conflict copies, first sentence, when another program held the
        //: file open for writing while it was saved; %1 is the file's name
        return tr("“%1” was held open by another program while it was saved, and that program "
                  "may go on writing into the copy kept of it.")
            .arg(name);
    }
    //: Main pane notice of conflict copies, first sentence, when another program changed the
    //: file while it was edited; %1 is the file's name
    return tr("“%1” was changed by another program while you were editing it.").arg(name);
}

QString ConflictCopiesNotice::whereTheyAre() const {
    const qsizetype named = std::min<qsizetype>(copies_.size(), namedCopies);
    QStringList quoted;
    for (auto copy = copies_.end() - named; copy != copies_.end(); ++copy) {
        quoted.append(QStringLiteral("“%1”").arg(copy->path));
    }
    if (copies_.size() == 1) {
        //: Main pane notice of conflict copies, second sentence, with one copy; %1 is the full
        //: path of the copy that keeps the other version
        return tr("Your version is saved; the other version was kept as %1.").arg(quoted.first());
    }
    if (copies_.size() <= namedCopies) {
        //: Main pane notice of conflict copies, second sentence, with a few copies; %1 is the
        //: list of the full paths of the copies that keep the other versions
        return tr("Your version is saved; the other versions were kept as %1.")
            .arg(QLocale().createSeparatedList(quoted));
    }
    //: Main pane notice of conflict copies, second sentence, with more copies than it names;
    //: %n is how many copies were kept, %1 the list of the full paths of the newest ones
    return tr("Your version is saved; the other versions were kept as %n conflict copies, the "
              "newest as %1.",
              nullptr, int(copies_.size()))
        .arg(QLocale().createSeparatedList(quoted));
}

} // namespace quillmar
