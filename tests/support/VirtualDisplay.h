#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quillmar::test {

// A private X server (Xvfb) for tests where real input matters: drags,
// input methods, xdotool. The server picks a free display number itself and
// reports it (-displayfd), so tests that start at the same time never race
// for one. The server stops with the object, and keeps its state until then:
// a key or button that a killed client held down stays down.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":<number>"; empty when the server did not start.
    QString name() const { return name_; }
    // The file that holds what the screen shows, kept up to date by the
    // server: an XWD image of 32-bit pixels.
    QString framebufferFile() const;

private:
    QTemporaryDir framebuffer_;
    QProcess server_;
    QString name_;
};

} // namespace quillmar::test
