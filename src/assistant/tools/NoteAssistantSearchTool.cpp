// search_files: the search with the service's limits, sources and program path.

#include "assistant/tools/NoteAssistantSearch.h"
#include "assistant/tools/NoteAssistantToolResult.h"
#include "assistant/tools/NoteAssistantToolService.h"

namespace quillmar {

QJsonObject
NoteAssistantToolService::searchFiles(const std::optional<QString>& query,
                                      const std::optional<QStringList>& fileTypes) const {
    const QString trimmed = query.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        return toolFailure(QStringLiteral("Search query is required."));
    }
    NoteAssistantSearch::Options options;
    options.limit = maxSearchResults;
    options.maxPreviewLength = maxPreviewLength;
    options.searchProgramPath = environment_.searchProgramPath;
    const NoteAssistantSearch search(sourceRoots(), options);
    const auto types = NoteAssistantSearch::searchFileTypes(fileTypes);
    const auto found = search.runTextSearch(trimmed, types);
    return toolSuccess(
        {{QStringLiteral("matches"), found ? *found : search.scanForQuery(trimmed, types)}});
}

} // namespace quillmar
