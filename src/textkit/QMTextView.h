#pragma once

#include "markdown/AttachmentList.h"
#include "textkit/MediaAttachmentError.h"
#include "textkit/MultiCursorTextView.h"
#include "theme/InterfaceFontTextView.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

namespace quillmar {

class MDCheckboxViewController;
class MDCodeBlockViewController;
class MDSeparatorView;
class TableWidgetController;
class MediaWidgetController;
class StyledMarkdownView;

// The base of every view that shows markdown with live styling (the note
// editor, the chat's message views). On top of the multi-caret view it keeps
// the body font and the zero-width font of hidden markup, follows the theme
// without disturbing selection, scrolling or undo, zooms the body font,
// continues checklists on Return, holds the lists of inline widgets that its
// owner places over the text, and serves the media widgets: links resolved
// against the note's folder, memoised cache keys, and dropped or chosen files
// copied into the note's "media" folder under a free name. Main thread only,
// except copyMediaIntoNoteFolder.
class QMTextView : public MultiCursorTextView, public InterfaceFontTextView {
    Q_OBJECT

public:
    // Zoom limits of the body font, in points.
    static constexpr double MinimumBaseFontSize = 9.0;
    static constexpr double MaximumBaseFontSize = 34.0;
    // The line spacing of the default paragraph style.
    static constexpr double DefaultLineSpacing = 5.0;

    // The body font starts as the interface font at the note base font size.
    // Views made in code are set up by their owner, which calls setUp().
    explicit QMTextView(TextContainer* container, QWidget* parent = nullptr);
    ~QMTextView() override;

    // For views made from a description: sets up once.
    void awakeFromNib();
    // Hidden-markup font, default paragraph style (line spacing 5), the theme
    // observers (registered once) and the theme colours. Subclasses extend it,
    // calling it first.
    virtual void setUp();
    // Re-applies the theme colours of carets, selections, links and typing.
    // Waits while an input method composes (the next text or selection change
    // applies it); never re-enters. Selection, caret set, scroll position and
    // undo stack stay as they were, and the delegate is detached meanwhile.
    virtual void applyTheme();
    // Runs a pending theme change unless an input method is composing.
    void applyPendingTheme();
    // Subclasses re-render their styled text here; nothing by default.
    virtual void themeDidChange() {}
    // Re-makes the body font in the interface family at its size times scale
    // and sets it on the whole text.
    void applyInterfaceFont(double scale) override;
    // Subclasses re-render after the body font changed; nothing by default.
    virtual void baseFontDidChange() {}
    // What Return inserts on a checklist line with text: a line feed and a new
    // unchecked item; none elsewhere, on an empty item or with several carets.
    virtual std::optional<QString> checklistContinuation() const;
    // Makes the hidden-markup font from the body font. Editors that change
    // baseFont themselves call it afterwards.
    virtual void updateHiddenMarkupFont();
    // Zooms the body font by delta points within 9 to 34 and remembers the
    // size under "note_base_font_size"; false when the size stays as it is.
    virtual bool adjustBaseFontSize(double delta);
    // The width inline widgets are fitted to: the view's width less both
    // horizontal insets and both line fragment paddings; none when not positive.
    virtual std::optional<double> availableContentWidth() const;

    // --- Media ---
    // A link as written in the note: a URL with a scheme as it is, otherwise a
    // (percent-escaped, tilde-expanded) path, relative ones inside the note's
    // folder. None for a blank link; the file need not exist.
    virtual std::optional<QUrl> resolveMediaURL(const QString& link) const;
    // A stable key for the media a link points to: the resolved file's path,
    // a digest of a data URL, another URL's text, or the link itself when it
    // does not resolve.
    // Memoised per note (at most MediaCacheKeyLimit links).
    virtual QString mediaCacheKey(const QString& link);
    // Copies the file into the "media" folder beside the note under a free
    // name and answers the link to write into the note ("media/" and the
    // percent-encoded name); then posts "SourceListUpdated" on the main thread.
    virtual std::expected<QString, MediaAttachmentError> copyMediaIntoNoteFolder(const QUrl& file);
    // The first free name for the file in the folder: its own, else with
    // "-2", "-3", ... before the extension; a blank name becomes "media".
    virtual QUrl uniqueMediaDestination(const QUrl& source, const QUrl& folder) const;
    static constexpr qsizetype MediaCacheKeyLimit = 1024;

    // --- State ---
    QFont baseFont;
    // The inline widgets placed in the current text, in text order.
    AttachmentList attachments;
    // The widgets of those attachments. Their owner (the note editor's
    // placement, the chat views) creates, places and removes them.
    QList<MDCheckboxViewController*> checkboxViews;
    QList<MDCodeBlockViewController*> codeBlockViews;
    QList<MDSeparatorView*> separatorViews;
    QList<TableWidgetController*> tableViews;
    QList<MediaWidgetController*> mediaViews;
    // Heights shown by media widgets, by the location of their attachment.
    QHash<std::int64_t, double> liveMediaHeights;
    // The note whose media links are resolved (empty: none).
    QUrl mediaAttachmentNoteURL;
    // The folder or file whose access is opened while media is copied (empty: none).
    QUrl mediaAttachmentSourceURL;
    const std::optional<QFont>& noWidthFont() const { return noWidthFont_; }
    bool observesTheme() const { return observesTheme_; }
    bool pendingThemeUpdate() const { return pendingThemeUpdate_; }
    bool isApplyingTheme() const { return isApplyingTheme_; }

    // What the markdown attribute pass styles through.
    StyledMarkdownView& styledMarkdownView();

private:
    QHash<QString, QString> mediaCacheKeys_;
    QUrl mediaCacheKeysNoteURL_;
    std::optional<QFont> noWidthFont_;
    bool initOne_ = false;
    bool observesTheme_ = false;
    bool pendingThemeUpdate_ = false;
    bool isApplyingTheme_ = false;
    std::unique_ptr<StyledMarkdownView> styledView_;
};

} // namespace quillmar
