/*
 * Colours, zooms and measures a markdown text view and turns the links in its text into files and
 * cache keys. Fonts flow one way, from baseFont to the hidden-markup font and then to the text, so
 * a change to baseFont has to be followed by updateHiddenMarkupFont. Theme changes arrive by
 * notification and either run at once or wait behind a pending flag that later text and selection
 * signals check. On the media side, the note's URL is the shared state: link resolution, the key
 * memo and the copy destination all depend on it.
 */
#include "textkit/QMTextView.h"

#include "platform/core/LineRanges.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/StrictUtf8.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextFonts.h"
#include "platform/text/UndoManager.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "textkit/QMTextViewStyling.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace quillmar {

namespace {

// Both markers are six characters long, and checklistContinuation relies on that when it strips
// either one by the length of this one.
const QString ChecklistUnchecked = QStringLiteral("- [ ] ");
const QString ChecklistChecked = QStringLiteral("- [x] ");
// Serves as the folder's name on disk, as the first part of the links written into notes, and as
// the fallback for a blank file name.
const QString MediaFolderName = QStringLiteral("media");
// The characters a URL path may hold unescaped besides letters, digits and
// "-._~"; "(" and ")" are left out so that links stay whole in markdown.
const QByteArray PathCharactersKept = QByteArrayLiteral("!$&'*+,;=:@/");

// The text with its percent escapes decoded as UTF-8; none when an escape is
// malformed or the bytes are no valid UTF-8.
std::optional<QString> removingPercentEncoding(const QString& text) {
    // Works on UTF-8 bytes because one character may be spread over several escapes: "%C3%A9" is
    // two bytes but one letter. Characters that are not escaped pass through as their own bytes,
    // and the whole is decoded only at the end.
    const QByteArray encoded = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            bytes.append(encoded[i]);
            continue;
        }
        // An escape needs two digits inside the text, so "50%" and "%2" fail here. The casts
        // matter because isxdigit is undefined for negative values, which bytes above 127 can be
        // where char is signed.
        if (i + 2 >= encoded.size() || !std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(encoded[i + 2])))
            return std::nullopt;
        bytes.append(char(QByteArray::fromHex(encoded.mid(i + 1, 2)).front()));
        // Skips the two digits; the loop's own increment passes the percent sign.
        i += 2;
    }
    // Keeps a leading byte order mark, since it may be a real part of a file name.
    return decodeStrictUtf8(bytes, InitialByteOrderMark::keep);
}

// Expands only the current user's home: "~" and "~/a.png" change, while "~name/a.png" stays as it
// is. The slice keeps the slash, so the home path needs none added.
QString expandingTilde(const QString& path) {
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(u"~/"))
        return QDir::homePath() + path.sliced(1);
    return path;
}

// The folder that holds the note at url.
QString noteFolderPath(const QUrl& noteURL) {
    return QFileInfo(noteURL.toLocalFile()).path();
}

// Hands over UTF-16, whose encoding the path constructor knows from the character type; a narrow
// string would be read in the native encoding instead.
std::filesystem::path fileSystemPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

// Only the fonts' starting point and the styling adapter are made here. The hidden-markup font
// stays empty until setUp runs, which calls virtual methods and so has to wait until construction
// is over.
QMTextView::QMTextView(TextContainer* container, QWidget* parent)
    : MultiCursorTextView(container, parent)
    , baseFont(interfaceFont(Settings::interfaceFontOption(), Settings::noteBaseFontSize(),
                             QFont::Normal))
    , styledView_(std::make_unique<QMTextViewStyling>(*this)) {}

QMTextView::~QMTextView() {
    // The theme observer captures this view by pointer, so it goes before anything else is torn
    // down.
    NotificationCenter::defaultCenter().removeObserver(this);
    // An inline widget holding the focus hears of losing it now, while it can
    // still reach this view as what it is; the base widget's destructor
    // would tell it only once the view is down to a plain text view.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

void QMTextView::awakeFromNib() {
    if (initOne_)
        return;
    // Set before setUp runs, so a nested call returns at once. A direct call of setUp leaves this
    // flag alone; the observers have their own guard in observesTheme_.
    initOne_ = true;
    setUp();
}

void QMTextView::setUp() {
    // Comes before applyTheme, whose themeDidChange hook may render text and need the
    // hidden-markup font.
    updateHiddenMarkupFont();
    ParagraphStyle style;
    style.lineSpacing = DefaultLineSpacing;
    setDefaultParagraphStyle(style);
    if (!observesTheme_) {
        observesTheme_ = true;
        NotificationCenter::defaultCenter().addObserver(
            this, notifications::systemThemeUpdated, [this](const Notification&) { applyTheme(); });
        // These two signals are the retry for a theme change that arrived during composition;
        // without them it would wait for the next theme notification.
        connect(this, &TextView::textDidChange, this, &QMTextView::applyPendingTheme);
        connect(this, &TextView::selectionDidChange, this, &QMTextView::applyPendingTheme);
    }
    applyTheme();
}

// --- Theme ---

void QMTextView::applyTheme() {
    if (isApplyingTheme_)
        return;
    // Re-colouring rewrites attributes, which would disturb the composition.
    if (hasMarkedText()) {
        pendingThemeUpdate_ = true;
        return;
    }
    pendingThemeUpdate_ = false;
    isApplyingTheme_ = true;

    // Everything the recolouring could disturb is saved first and put back below in an order that
    // matters. The delegate returns last but for the flag, so it hears nothing of the restored
    // carets, typing attributes or scroll position. No step in between may return early, or the
    // view would be left without its delegate and with undo switched off.
    TextViewDelegate* const savedDelegate = delegate();
    const std::vector<Range> savedSelection = selectedRanges();
    const std::vector<Range> savedCarets = multiCursorSelectedRanges();
    const Attributes savedTyping = typingAttributes();
    const QPointF savedOrigin = documentVisibleRect().topLeft();
    UndoManager* const undo = undoManager();
    // Undo is switched back on only if it was on before, so a caller that had disabled it finds it
    // still disabled.
    const bool reenableUndo = undo && undo->isUndoRegistrationEnabled();
    if (reenableUndo)
        undo->disableUndoRegistration();
    setDelegate(nullptr);

    const ThemeService& theme = ThemeService::shared();
    const QColor accent = theme.color(ThemeColorKey::accentColor);
    const QColor text = theme.color(ThemeColorKey::textColor);
    setInsertionPointColor(accent);
    setSelectedTextAttributes(Attributes{
        {AttributeName::BackgroundColor, theme.color(ThemeColorKey::selectionBackground)},
        {AttributeName::ForegroundColor, text}});
    setLinkTextAttributes(Attributes{{AttributeName::ForegroundColor, accent},
                                     {AttributeName::UnderlineColor, QColor(Qt::transparent)},
                                     {AttributeName::Cursor, int(Qt::PointingHandCursor)}});
    themeDidChange();
    setNeedsDisplay();

    // The caret set, not only the text view's selection, so several carets survive.
    if (selectedRanges() != savedSelection || multiCursorSelectedRanges() != savedCarets)
        applyCursorRanges(savedCarets);
    // Keeps the font and other typing attributes but takes the new text colour; the saved one
    // belongs to the old theme.
    setTypingAttributes(savedTyping.with(AttributeName::ForegroundColor, text));
    scrollToPoint(savedOrigin);

    if (reenableUndo)
        undo->enableUndoRegistration();
    setDelegate(savedDelegate);
    isApplyingTheme_ = false;
}

void QMTextView::applyPendingTheme() {
    if (pendingThemeUpdate_ && !hasMarkedText())
        applyTheme();
}

// --- Fonts ---

void QMTextView::applyInterfaceFont(double scale) {
    // The scale applies to the present size, so calls multiply: 1.1 twice gives 1.21 times the
    // first size. Both fonts are renewed before baseFontDidChange, so an override renders with a
    // matching pair.
    baseFont = interfaceFont(baseFont, scale);
    updateHiddenMarkupFont();
    setTextFont(baseFont);
    baseFontDidChange();
}

void QMTextView::updateHiddenMarkupFont() {
    noWidthFont_ = zeroWidthFont(baseFont);
}

bool QMTextView::adjustBaseFontSize(double delta) {
    // A font given in pixels has no point size of its own; its rendered one counts.
    const double current =
        baseFont.pointSizeF() > 0 ? baseFont.pointSizeF() : QFontInfo(baseFont).pointSizeF();
    // At 33.5 points a delta of 1 gives 34 and true; the next step is clamped to 34 again, equals
    // the current size and returns false with nothing saved. The finite check stops a NaN, which
    // passes through the clamp.
    const double size = std::clamp(current + delta, MinimumBaseFontSize, MaximumBaseFontSize);
    if (!std::isfinite(size) || size == current)
        return false;
    baseFont.setPointSizeF(size);
    updateHiddenMarkupFont();
    setTextFont(baseFont);
    // The zoom holds for this run even when the size cannot be remembered.
    if (const auto written =
            UserDefaults::standard()->setObject(Settings::Key::noteBaseFontSize, size);
        !written)
        Logger::error(written.error().description, "adjustBaseFontSize(by:)", __LINE__);
    return true;
}

// --- Checklists and geometry ---

std::optional<QString> QMTextView::checklistContinuation() const {
    const std::vector<Range> carets = multiCursorSelectedRanges();
    if (carets.size() != 1)
        return std::nullopt;
    const QString& text = string();
    // The caret is clamped to the text so that the line lookup and the slice below stay in range.
    const std::int64_t location = std::clamp<std::int64_t>(carets.front().location, 0, text.size());
    const Range line = lineRange(text, Range(location, 0));
    const QStringView lineText = QStringView(text).sliced(line.location, line.length);
    // The marker has to open the line, so an indented item is not continued. From "- [x] milk" the
    // answer is a line feed and "- [ ] ", because a new item starts undone.
    if (!lineText.startsWith(ChecklistUnchecked) && !lineText.startsWith(ChecklistChecked))
        return std::nullopt;
    if (lineText.sliced(ChecklistUnchecked.size()).trimmed().isEmpty())
        return std::nullopt;
    return QStringLiteral("\n") + ChecklistUnchecked;
}

std::optional<double> QMTextView::availableContentWidth() const {
    const double padding = textContainer() ? textContainer()->lineFragmentPadding() : 0;
    // A frame 600 wide with an inset of 10 and a padding of 5 leaves 600 - 20 - 10 = 570.
    const double width = frameSize().width() - 2 * textContainerInset().width() - 2 * padding;
    // Written as a negation so that NaN is refused along with zero and negative widths.
    if (!(width > 0))
        return std::nullopt;
    return width;
}

StyledMarkdownView& QMTextView::styledMarkdownView() {
    return *styledView_;
}

// --- Media ---

std::optional<QUrl> QMTextView::resolveMediaURL(const QString& link) const {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const QUrl url(trimmed, QUrl::StrictMode); url.isValid() && !url.scheme().isEmpty())
        return url;
    // Decoding precedes tilde expansion, so "%7E/a.png" also leads to the home folder. A link that
    // cannot be decoded, such as "50%.png", is taken literally.
    const QString path = expandingTilde(removingPercentEncoding(trimmed).value_or(trimmed));
    if (!path.startsWith(u'/') && !mediaAttachmentNoteURL.isEmpty())
        return QUrl::fromLocalFile(
            QDir::cleanPath(noteFolderPath(mediaAttachmentNoteURL) + u'/' + path));
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

// The note's URL is a public field that changes without notice, so each call compares it with the
// one the memo was filled for. The same relative link means another file in another note.
QString QMTextView::mediaCacheKey(const QString& link) {
    const bool sameNote = mediaCacheKeysNoteURL_ == mediaAttachmentNoteURL;
    if (sameNote) {
        if (const auto found = mediaCacheKeys_.constFind(link); found != mediaCacheKeys_.constEnd())
            return *found;
    }
    // A full memo is emptied as a whole before the insertion, so it never exceeds the limit.
    if (!sameNote || mediaCacheKeys_.size() >= MediaCacheKeyLimit) {
        mediaCacheKeys_.clear();
        mediaCacheKeysNoteURL_ = mediaAttachmentNoteURL;
    }
    QString key = link;
    if (const std::optional<QUrl> url = resolveMediaURL(link)) {
        if (url->scheme().compare(u"data", Qt::CaseInsensitive) == 0) {
            // A data URL can be megabytes long; the process-wide size cache
            // keeps its keys for good, so it gets a digest of the data.
            key = QStringLiteral("data:sha256,") +
                  QString::fromLatin1(
                      QCryptographicHash::hash(link.trimmed().toUtf8(), QCryptographicHash::Sha256)
                          .toHex());
        } else {
            // Cleaned paths let different spellings share a key: for a note in /n, "media/a.png"
            // and "./media/a.png" both give "/n/media/a.png".
            key = url->isLocalFile() ? QDir::cleanPath(url->toLocalFile())
                                     : url->toString(QUrl::FullyEncoded);
        }
    }
    mediaCacheKeys_.insert(link, key);
    return key;
}

std::expected<QString, MediaAttachmentError> QMTextView::copyMediaIntoNoteFolder(const QUrl& file) {
    if (mediaAttachmentNoteURL.isEmpty()) {
        return std::unexpected(MediaAttachmentError{
            QStringLiteral("Quillmar.MediaAttachment"), 1,
            //: Media attachment error
            QCoreApplication::translate("QMTextView", "Unable to locate the note folder.")});
    }
    // Desktop Linux has no security-scoped access to open around the copy.
    const QString mediaFolder = noteFolderPath(mediaAttachmentNoteURL) + u'/' + MediaFolderName;
    std::error_code error;
    // An existing folder is no error here, so only a real failure returns.
    std::filesystem::create_directories(fileSystemPath(mediaFolder), error);
    if (error) {
        return std::unexpected(MediaAttachmentError{
            QStringLiteral("File"), error.value(),
            //: Media attachment error; %1 is a folder path, %2 the system's reason
            QCoreApplication::translate("QMTextView", "Unable to create the folder “%1”: %2")
                .arg(mediaFolder, QString::fromStdString(error.message()))});
    }
    // A file already in the media folder counts as taking its own name, so choosing "a.png" there
    // makes "a-2.png".
    const QUrl destination = uniqueMediaDestination(file, QUrl::fromLocalFile(mediaFolder));
    const QString sourcePath = QDir::cleanPath(file.toLocalFile());
    const QString destinationPath = QDir::cleanPath(destination.toLocalFile());
    if (sourcePath != destinationPath) {
        // Never over an existing file: one that appeared meanwhile fails the copy.
        std::filesystem::copy_file(fileSystemPath(sourcePath), fileSystemPath(destinationPath),
                                   std::filesystem::copy_options::none, error);
        if (error) {
            return std::unexpected(MediaAttachmentError{
                QStringLiteral("File"), error.value(),
                //: Media attachment error; %1 is a file path, %2 the system's reason
                QCoreApplication::translate("QMTextView", "Unable to copy “%1”: %2")
                    .arg(sourcePath, QString::fromStdString(error.message()))});
        }
    }
    // The copy may run on a worker thread, while observers of the notification expect the main
    // one.
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        NotificationCenter::defaultCenter().post(notifications::sourceListUpdated);
    else
        NotificationCenter::defaultCenter().postOnMainThread(
            Notification{notifications::sourceListUpdated, {}, {}});
    // "a b(1).png" becomes "media/a%20b%281%29.png", which resolveMediaURL decodes back. A colon
    // may stay because the slash before it keeps it from ending a URL scheme.
    const QByteArray name = QUrl::toPercentEncoding(destination.fileName(), PathCharactersKept);
    return MediaFolderName + u'/' + QString::fromLatin1(name);
}

QUrl QMTextView::uniqueMediaDestination(const QUrl& source, const QUrl& folder) const {
    const QString name = source.fileName();
    // The extension follows the last dot, unless the name starts or ends there.
    const qsizetype dot = name.lastIndexOf(u'.');
    // "archive.tar.gz" splits into "archive.tar" and "gz", so its second copy is
    // "archive.tar-2.gz". ".png" and "a." have no extension and are numbered at the end.
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    QString base = hasExtension ? name.first(dot) : name;
    const QString extension = hasExtension ? name.sliced(dot + 1).trimmed() : QString();
    if (base.trimmed().isEmpty())
        base = MediaFolderName;
    const QString folderPath = folder.toLocalFile();
    const auto candidate = [&](int number) {
        QString path = folderPath + u'/' + base;
        if (number > 1)
            path += u'-' + QString::number(number);
        if (!extension.isEmpty())
            path += u'.' + extension;
        return path;
    };
    QString path = candidate(1);
    // The plain name is tried first; numbering starts at 2 and goes up until a name is free.
    for (int number = 2;; ++number) {
        // A dangling link counts as taken: copying onto it would fail.
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            break;
        path = candidate(number);
    }
    return QUrl::fromLocalFile(path);
}

} // namespace quillmar
