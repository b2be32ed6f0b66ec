#pragma once

#include <QProcess>
#include <QString>

namespace quillmar::test {

// Another program that opened a file for appending and keeps it open, as a
// shell's `command >> note` does while the command runs, or a logger that
// keeps its redirection: a shell that opens the file, then appends each line
// the test hands it and says so, until the test lets it close the file. What
// it writes goes into the file it opened, whatever name that file has by
// then. The file is closed when the object goes.
class HeldWriter {
public:
    explicit HeldWriter(const QString& path);
    ~HeldWriter();
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;

    // Waits until the file is open; false when the shell could not open it.
    bool waitUntilOpen();
    // Appends line and a line break, and waits until they are written.
    bool append(const QString& line);
    // Closes the file and waits until the shell has ended.
    bool close();

private:
    bool waitForWord(const QByteArray& word);

    QProcess shell_;
};

} // namespace quillmar::test
