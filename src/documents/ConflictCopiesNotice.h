#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QUrl>

namespace quillmar {

// What the one notice of a file's conflict copies says: what happened to the
// file (another program changed it, or held it open and may go on writing
// into the copy kept of it), and where the other versions are. However many
// copies a steady writer makes, it names the newest few and tells how many
// there are, so that it stays a few lines high; the rest lie beside them.
class ConflictCopiesNotice {
    Q_DECLARE_TR_FUNCTIONS(ConflictCopiesNotice)
public:
    // How many copies the notice names at most.
    static constexpr int namedCopies = 2;

    explicit ConflictCopiesNotice(QUrl file)
        : file_(std::move(file)) {}

    // A copy kept after those added before, unless it was added already;
    // heldOpen: another program held the file open for writing, and may go
    // on writing into the copy.
    void add(const QString& copyPath, bool heldOpen);
    QString message() const;
    // The newest copy; empty before one was added.
    QString newestCopy() const { return copies_.isEmpty() ? QString() : copies_.last().path; }

private:
    struct Copy {
        QString path;
        bool heldOpen = false;
    };

    QString whatHappened() const;
    QString whereTheyAre() const;

    QUrl file_;
    QList<Copy> copies_;
};

} // namespace quillmar
