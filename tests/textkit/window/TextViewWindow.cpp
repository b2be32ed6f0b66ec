// A window with a long note in a text view, driven from outside by a test:
// it reports the end of its text after every change ("tail:..."), and on the
// line "shoot" on its standard input it selects several lines near the end
// from their end backwards, reports where the caret of that selection belongs
// ("caret:x,y,height" in window pixels: at the selection's start, its
// moving end), saves a screenshot of itself to the path given as its argument
// and reports "shot". The caret is drawn in pure red so that the test can find
// it among the text and the selection.

#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "textkit/QMTextStorage.h"
#include "textkit/TextSelectionTextView.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

using namespace quillmar;

namespace {

void report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString longNote() {
    QString text;
    text.reserve(4'000'100);
    for (int line = 0; text.size() < 4'000'000; ++line)
        text += QStringLiteral("Line %1 of a long note with some words to show\n").arg(line);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const QString screenshotPath = QString::fromLocal8Bit(argv[1]);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    const Attributes attributes{{AttributeName::Font, font}};
    auto storage = std::make_shared<QMTextStorage>();
    storage->setAttributedString(AttributedString(longNote(), attributes));
    LayoutManager manager;
    manager.setAllowsNonContiguousLayout(true);
    manager.setDefaultFont(font);
    TextContainer container(QSizeF(800, TextContainer::UnlimitedHeight));
    container.setWidthTracksTextView(true);
    manager.addTextContainer(&container);
    manager.setTextStorage(storage);

    TextSelectionTextView view(&container);
    view.setWindowTitle(QStringLiteral("Quillmar text view window"));
    view.setTypingAttributes(attributes);
    view.setTextContainerInset(QSizeF(10, 10));
    view.setInsertionPointColor(Qt::red);
    view.resize(800, 600);
    QObject::connect(&view, &TextView::textDidChange, [&] {
        report(QStringLiteral("tail:") + view.string().right(20).simplified());
    });
    view.show();
    view.activateWindow();
    view.setFocus();
    view.doCommand(QStringLiteral("moveToEndOfDocument"));
    view.doCommand(QStringLiteral("scrollToEndOfDocument"));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t read = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (read <= 0 || QByteArray(line).trimmed() != "shoot")
            return;
        // Several lines before the typed text, selected from their end backwards.
        const std::int64_t end = view.string().size() - 30;
        view.setSelectedRange(Range(end, 0));
        for (int i = 0; i < 3; ++i)
            view.doCommand(QStringLiteral("moveUpAndModifySelection"));
        const QRectF start = view.layoutManager()->boundingRectForGlyphRange(
            Range(view.selectedRange().location, 0), view.textContainer());
        const QPointF viewport = view.viewport()->mapTo(&view, QPoint(0, 0));
        // The pixels the caret may touch: it starts and ends between pixel rows.
        const QRect caret = QRectF(start.x(), start.y(), 1, start.height())
                                .translated(view.textContainerOrigin() -
                                            view.documentVisibleRect().topLeft() + viewport)
                                .toAlignedRect();
        report(QStringLiteral("caret:%1,%2,%3").arg(caret.x()).arg(caret.y()).arg(caret.height()));
        view.repaint();
        // The grab follows the repaint's image on the same X connection.
        QTimer::singleShot(0, [&] {
            const QPixmap shot = view.screen()->grabWindow(view.winId());
            shot.save(screenshotPath);
            report(QStringLiteral("shot"));
            QCoreApplication::quit();
        });
    });
    QTimer::singleShot(0, [] { report(QStringLiteral("ready")); });
    return application.exec();
}
