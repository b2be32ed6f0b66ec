#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace quillmar {

// The text of the draft editor, kept in "Draft.md" in the application's folder
// so that it outlives the application until the user saves it as a note. An
// empty draft is stored by removing the file. Failures to store are ignored:
// the draft stays in memory and the next change tries again.
class DraftStore {
public:
    static constexpr QLatin1StringView fileName{"Draft.md"};

    // In the application's folder; none when it cannot be determined.
    DraftStore();
    // In folder; none stores nothing and loads an empty draft.
    explicit DraftStore(std::optional<QUrl> folder);

    // The stored text; empty when there is none or it cannot be read.
    QString load() const;
    // Writes text atomically, or removes the file for an empty text; false
    // when that failed.
    bool store(const QString& text) const;

    std::optional<QString> filePath() const;

private:
    std::optional<QUrl> folder_;
};

} // namespace quillmar
