#include "support/VirtualDisplay.h"

#include "support/TestSupport.h"

namespace quillmar::test {

VirtualDisplay::VirtualDisplay() {
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    // Without auto-repeat ("-r"): a busy machine may hold a typed key down
    // past the repeat delay, and the server would then type it twice.
    // Without a reset when its last client leaves ("-noreset"): the reset
    // cuts off a program that connected meanwhile, and a busy server may take
    // in a relaunched program before it notices that the one before is gone.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-r"), QStringLiteral("-noreset"),
                   QStringLiteral("-fbdir"), framebuffer_.path()});
    if (!server_.waitForStarted()) {
        return;
    }
    // Xvfb writes the display number and a line break once it accepts clients.
    QByteArray output;
    waitUntil([&] {
        output += server_.readAllStandardOutput();
        return output.contains('\n') || server_.state() == QProcess::NotRunning;
    });
    bool isNumber = false;
    const int number = output.trimmed().toInt(&isNumber);
    if (isNumber) {
        name_ = QStringLiteral(":%1").arg(number);
    }
}

QString VirtualDisplay::framebufferFile() const {
    return framebuffer_.filePath(QStringLiteral("Xvfb_screen0"));
}

VirtualDisplay::~VirtualDisplay() {
    server_.terminate();
    server_.waitForFinished();
}

} // namespace quillmar::test
