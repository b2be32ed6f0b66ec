#pragma once

#include "storage/SectionSettingsStore.h"

#include <QList>
#include <QString>

namespace quillmar {

// A change of one source's pins that could not be written yet, since another
// program kept the source folder's lock: what the pins were when it was made
// and what it made of them.
struct KeptPinChange {
    // The source's standardized root folder.
    QString folder;
    QList<SectionSettingsStore::Pin> before;
    QList<SectionSettingsStore::Pin> after;

    // Makes the change on pins. Pins still as the change found them become
    // what it made of them. Pins that another program changed since get the
    // change pin by pin: the pins it took out go, and the pins it added or
    // re-dated replace those of the same path in place or come at the end.
    void applyTo(QList<SectionSettingsStore::Pin>& pins) const;

    friend bool operator==(const KeptPinChange&, const KeptPinChange&) = default;
};

// The changes of pins that wait for a folder lock, in a file of the
// application's data folder, so that neither the application nor its quit
// waits long for a lock that another program keeps, yet no pin is lost, not
// even when the application ends before the lock is free. Safe from any
// thread. A kept file that cannot be read as such is moved aside
// (".unreadable"), never overwritten.
class KeptPinChanges {
public:
    KeptPinChanges() = delete;

    // Keeps change in place of the folder's changes kept before: it was made
    // on the pins with them in it.
    static void keep(const KeptPinChange& change);
    // The changes kept, in the order kept. They stay kept until forgotten.
    static QList<KeptPinChange> all();
    // Drops the folder's kept changes, once they are written or given up.
    static void forget(const QString& folder);
};

} // namespace quillmar
