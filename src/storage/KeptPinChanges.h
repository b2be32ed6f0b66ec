#pragma once

#include "storage/SectionSettingsStore.h"

#include <QList>
#include <QString>

namespace quillmar {

// A change of one source's pins that could not be written before the
// application quit: what the pins were when it was made and what it made of
// them.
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
};

// The changes of pins kept for the next start, in a file of the application's
// data folder, so that a quit never waits long for a folder lock that another
// program keeps, yet loses no pin. Safe from any thread. A kept file that
// cannot be read as such is moved aside (".unreadable"), never overwritten.
class KeptPinChanges {
public:
    KeptPinChanges() = delete;

    // Keeps change after those kept before. replacesResumed: the change was
    // made on the pins with the folder's resumed changes in it, so it takes
    // their place.
    static void keep(const KeptPinChange& change, bool replacesResumed);
    // The changes kept, in the order kept. They stay kept until forgotten.
    static QList<KeptPinChange> all();
    // Drops the folder's kept changes, once they are written or given up.
    static void forget(const QString& folder);
};

} // namespace quillmar
