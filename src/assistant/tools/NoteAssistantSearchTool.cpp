// search_files: the search with the service's limits, sources and program path.

#include "assistant/tools/NoteAssistantSearch.h"
#include "assistant/tools/NoteAssistantToolResult.h"
#include "assistant/tools/NoteAssistantToolRun.h"
#include "assistant/tools/NoteAssistantToolService.h"

namespace quillmar {

// Both "none" and a query of blanks become an empty string here, so they fail before any source is
// read.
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
    // The callback holds its own copy of run_ instead of reaching through this, and without a run
    // it answers false, so the search goes on to its end.
    options.isCancelled = [run = run_] { return run && run->isCancelled(); };
    const NoteAssistantSearch search(sourceRoots(), options);
    const auto types = NoteAssistantSearch::searchFileTypes(fileTypes);
    const auto found = search.runTextSearch(trimmed, types);
    // A cancelled search is not replaced by the scan.
    stopIfCancelled();
    // An empty match list from the program still counts as an answer; the scan runs only when
    // runTextSearch gave none.
    return toolSuccess(
        {{QStringLiteral("matches"), found ? *found : search.scanForQuery(trimmed, types)}});
}

} // namespace quillmar
