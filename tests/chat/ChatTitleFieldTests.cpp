// The chat file's title field: typing a name renames the file.
#include "ChatPaneFixture.h"
#include "chat/ChatTitleField.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace quillmar::test {
namespace {

class ChatTitleFieldTest : public ChatPaneFixture {
protected:
    // Replaces the field's text as a person does, ending with Return.
    void typeName(const QString& name) {
        ChatTitleField* field = pane->chatTitleField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(ChatTitleFieldTest, TypingANameRenamesTheChatFileAndARefusedNameChangesNothing) {
    const QUrl url = writeChat(QStringLiteral("Questions.llm"), {{"user", "Hello"}});
    openChat(url);
    ChatTitleField* field = pane->chatTitleField();
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), "Questions");

    typeName(QStringLiteral("Answers"));
    EXPECT_FALSE(QFile::exists(url.toLocalFile()));
    EXPECT_TRUE(QFile::exists(folder.filePath("Answers.llm")));
    EXPECT_EQ(pane->fileModel()->displayName(), "Answers");
    EXPECT_EQ(field->text(), "Answers");

    // A name that would hide the file is refused, and the alert says why; the
    // field shows the name.
    QString told;
    QTimer::singleShot(0, [&] {
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return alert != nullptr;
        }));
        told = alert->informativeText();
        alert->buttons().constFirst()->click();
    });
    typeName(QStringLiteral(".hidden"));
    EXPECT_EQ(told, itemNameRefusal(QStringLiteral(".hidden")));
    EXPECT_TRUE(QFile::exists(folder.filePath("Answers.llm")));
    EXPECT_EQ(field->text(), "Answers");
}

TEST_F(ChatTitleFieldTest, TheNoteAssistantHasNoTitleField) {
    pane->setUpNoteAssistant();
    EXPECT_FALSE(pane->chatTitleField()->isVisible());
}

} // namespace
} // namespace quillmar::test
