#include "SecretServiceFixture.h"
#include "secret/UnsavedSecretText.h"
#include "storage/SourceService.h"

#include <QDir>
#include <QFile>

namespace quillmar {
namespace {

const QString password = QStringLiteral("pw");

class UnsavedSecretTextTest : public test::SecretServiceFixture {
protected:
    std::optional<UnsavedSecretText::SealedCopy>
    keep(const QString& itemPath, const QString& text,
         const std::optional<UnsavedSecretText::SealedCopy>& replacing = std::nullopt) {
        const UnwrittenEdit edit{itemPath, text, QStringLiteral("the drive is away")};
        return UnsavedSecretText::keep(secrets_, edit, QFileInfo(itemPath).completeBaseName(),
                                       password, std::nullopt, replacing);
    }

    QString opened(const QString& path) const {
        return secrets_.decryptContent(path, password).value_or(QStringLiteral("<failed>"));
    }

    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    static QStringList copiesInLocalFolder() {
        return QDir(SourceService::localFolderPath())
            .entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    }

    SecretContentService secrets_ = service(false);
};

// A note's later failures replace its sealed copy. The copy made for the
// second one took a new name, and a counter where the two failures fell into
// one second: the person saw the copy move or change its form of name, and
// anything looking for it by that form missed it. It keeps its name now; a
// copy the person changed meanwhile is theirs, though, and stays whole.
TEST_F(UnsavedSecretTextTest, ALaterFailureRewritesItsCopyUnlessThePersonChangedIt) {
    struct Case {
        const char* name;
        bool changedByPerson;
    };
    for (const Case& c : {Case{"as written", false}, Case{"changed by the person", true}}) {
        SCOPED_TRACE(c.name);
        QDir(SourceService::localFolderPath()).removeRecursively();
        const QString item = folder_.filePath(QStringLiteral("Journal.md"));
        const auto first = keep(item, QStringLiteral("first"));
        ASSERT_TRUE(first);
        ASSERT_EQ(copiesInLocalFolder(), QStringList({QFileInfo(first->path).fileName()}));
        ASSERT_TRUE(QFileInfo(first->path).fileName().startsWith("Journal (unsaved "));
        QByteArray changed;
        if (c.changedByPerson) {
            QFile copy(first->path);
            ASSERT_TRUE(copy.open(QIODevice::Append));
            copy.write("\n");
            copy.close();
            changed = bytesOf(first->path);
        }

        const auto second = keep(item, QStringLiteral("second"), first);
        ASSERT_TRUE(second);
        EXPECT_EQ(opened(second->path), "second");
        if (c.changedByPerson) {
            EXPECT_NE(second->path, first->path);
            EXPECT_EQ(bytesOf(first->path), changed);
            EXPECT_EQ(copiesInLocalFolder().size(), 2);
        } else {
            EXPECT_EQ(second->path, first->path);
            EXPECT_EQ(copiesInLocalFolder(), QStringList({QFileInfo(first->path).fileName()}));
        }
    }
}

} // namespace
} // namespace quillmar
