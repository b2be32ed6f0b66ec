#include "storage/Logger.h"

#include <cstdio>
#include <mutex>

namespace quillmar {

namespace {

// A value with line breaks would otherwise spill over several lines and let
// outside text forge log lines of its own; the breaks are written escaped.
QString singleLine(const QString& value) {
    QString line = value;
    line.replace(u'\r', QStringLiteral("\\r"));
    line.replace(u'\n', QStringLiteral("\\n"));
    return line;
}

void writeLine(const QString& line) {
    static std::mutex mutex;
    const QByteArray bytes = (singleLine(line) + u'\n').toUtf8();
    const std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

void Logger::error(const QString& value, const char* function, int line) {
    writeLine(QStringLiteral("[ERROR] ") + QString::fromUtf8(function) + u':' +
              QString::number(line) + u' ' + value);
}

void Logger::console(const QString& value) {
    writeLine(QStringLiteral("[CONSOLE] ") + value);
}

} // namespace quillmar
