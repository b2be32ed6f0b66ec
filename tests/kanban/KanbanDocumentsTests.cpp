/*
 * Feeds small column documents to two decoders, comparing what the field reader salvages with
 * whether the strict decoder accepts the same bytes.
 */
#include "kanban/KanbanDocuments.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

struct ColumnCase {
    const char* name;
    const char* text;
    std::optional<QString> columnName;
    std::optional<QStringList> cardOrder;
    // False when a field has the wrong type; nulls and unknown keys do not count against a
    // document.
    bool decodesWhole;
};

// One bad element costs the whole array: ["a", 1] gives no cardOrder, not ["a"].
const ColumnCase columnCases[] = {
    {"BothFields", R"({"name": "Doing", "cardOrder": ["a", "b"]})", "Doing", QStringList{"a", "b"},
     true},
    {"NullsAndUnknownKeys", R"({"name": null, "cardOrder": null, "x": 1})", {}, {}, true},
    {"CardOrderNotAnArray", R"({"name": "Doing", "cardOrder": 7})", "Doing", {}, false},
    {"CardOrderWithANumber", R"({"name": "Doing", "cardOrder": ["a", 1]})", "Doing", {}, false},
    {"NameNotAString", R"({"name": 3.5, "cardOrder": ["a"]})", {}, QStringList{"a"}, false},
};

// The store decodes a column whole, so it never rewrites a document it only
// half understood; the field reader takes every field that reads.
TEST(KanbanDocumentsTest, ColumnFieldReaderKeepsEachFieldThatReads) {
    for (const ColumnCase& row : columnCases) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes(row.text);
        const auto fields = decodeKanbanBoardDocumentFields(bytes);
        ASSERT_TRUE(fields.has_value());
        EXPECT_EQ(fields->name, row.columnName);
        EXPECT_EQ(fields->cardOrder, row.cardOrder);
        EXPECT_EQ(decodeKanbanBoardDocument(bytes).has_value(), row.decodesWhole);
    }
    // Without a JSON object there is no result at all, which differs from a result whose fields
    // are both missing.
    for (const char* notAnObject : {"", "not json", "[]", "\"name\""}) {
        SCOPED_TRACE(notAnObject);
        EXPECT_FALSE(decodeKanbanBoardDocumentFields(QByteArray(notAnObject)).has_value());
    }
}

} // namespace
} // namespace quillmar
