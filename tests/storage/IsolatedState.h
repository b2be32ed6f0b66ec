#pragma once

#include "storage/ApplicationStateStore.h"
#include "storage/FolderModel.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QtGlobal>

namespace quillmar::test {

// Gives a test its own application-support folder (and so its own state
// files) and starts it with nothing cached, as in a new process.
class IsolatedState {
public:
    IsolatedState()
        : previous_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
        restart();
    }
    ~IsolatedState() {
        qputenv("XDG_DATA_HOME", previous_);
        restart();
    }
    IsolatedState(const IsolatedState&) = delete;
    IsolatedState& operator=(const IsolatedState&) = delete;

    // Forgets everything held in memory, as quitting and starting again does.
    static void restart() {
        ApplicationStateStore::discardCachedState();
        FolderModel::forgetFolderExpansion();
    }

    QString cachePath() const { return data_.filePath("com.corvantis.Quillmar/Cache"); }

private:
    TemporaryFolder data_;
    QByteArray previous_;
};

} // namespace quillmar::test
