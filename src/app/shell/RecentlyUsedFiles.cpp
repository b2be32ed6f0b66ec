#include "app/shell/RecentlyUsedFiles.h"

#include "platform/core/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <optional>
#include <vector>

namespace quillmar {

namespace {

constexpr QLatin1StringView bookmarkNamespace{
    "http://www.freedesktop.org/standards/desktop-bookmarks"};
constexpr QLatin1StringView mimeNamespace{"http://www.freedesktop.org/standards/shared-mime-info"};
// The owner of the metadata block that holds the MIME type and applications.
constexpr QLatin1StringView freedesktopOwner{"http://freedesktop.org"};

// One node of the list as it was read: element names keep their prefixes and
// attributes (namespace declarations among them) their order, so what this
// code does not touch is written back the same.
struct XmlNode {
    enum class Kind { element, text, comment, processingInstruction };

    Kind kind = Kind::element;
    // An element's qualified name, a processing instruction's target.
    QString name;
    QXmlStreamAttributes attributes;
    // A text's, comment's or processing instruction's content.
    QString text;
    std::vector<XmlNode> children;

    QString attribute(QStringView attributeName) const {
        for (const QXmlStreamAttribute& attribute : attributes) {
            if (attribute.qualifiedName() == attributeName) {
                return attribute.value().toString();
            }
        }
        return {};
    }
    bool hasAttribute(QStringView attributeName) const {
        return std::any_of(attributes.begin(), attributes.end(),
                           [&](const QXmlStreamAttribute& attribute) {
                               return attribute.qualifiedName() == attributeName;
                           });
    }
    void setAttribute(const QString& attributeName, const QString& value) {
        for (QXmlStreamAttribute& attribute : attributes) {
            if (attribute.qualifiedName() == attributeName) {
                attribute = QXmlStreamAttribute(attributeName, value);
                return;
            }
        }
        attributes.append(attributeName, value);
    }
    // The first child element named elementName with the attribute holding
    // value (any such element without an attribute name), else a new one.
    XmlNode& element(const QString& elementName, const QString& attributeName = {},
                     const QString& value = {}) {
        for (XmlNode& child : children) {
            if (child.kind == Kind::element && child.name == elementName &&
                (attributeName.isEmpty() || child.attribute(attributeName) == value)) {
                return child;
            }
        }
        XmlNode& added = children.emplace_back();
        added.name = elementName;
        if (!attributeName.isEmpty()) {
            added.setAttribute(attributeName, value);
        }
        return added;
    }
};

// The nodes of a whole document: the root element and what surrounds it.
using Document = std::vector<XmlNode>;

std::expected<Document, QString> parse(const QByteArray& bytes) {
    QXmlStreamReader reader(bytes);
    // Prefixed names and the namespace declarations pass through as written.
    reader.setNamespaceProcessing(false);
    Document document;
    std::vector<XmlNode*> open;
    const auto append = [&](XmlNode node) -> XmlNode& {
        std::vector<XmlNode>& siblings = open.empty() ? document : open.back()->children;
        return siblings.emplace_back(std::move(node));
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            open.push_back(&append({XmlNode::Kind::element,
                                    reader.qualifiedName().toString(),
                                    reader.attributes(),
                                    {},
                                    {}}));
            break;
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Layout between elements is written anew.
            if (!open.empty() && !reader.isWhitespace()) {
                append({XmlNode::Kind::text, {}, {}, reader.text().toString(), {}});
            }
            break;
        case QXmlStreamReader::Comment:
            append({XmlNode::Kind::comment, {}, {}, reader.text().toString(), {}});
            break;
        case QXmlStreamReader::ProcessingInstruction:
            append({XmlNode::Kind::processingInstruction,
                    reader.processingInstructionTarget().toString(),
                    {},
                    reader.processingInstructionData().toString(),
                    {}});
            break;
        case QXmlStreamReader::DTD:
            // Its entities would be written back expanded, or lost when
            // external: no list of the desktop has one.
            return std::unexpected(
                QStringLiteral("line %1: a document type declaration").arg(reader.lineNumber()));
        default:
            break;
        }
    }
    if (reader.hasError()) {
        return std::unexpected(
            QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()));
    }
    return document;
}

void write(QXmlStreamWriter& writer, const XmlNode& node) {
    switch (node.kind) {
    case XmlNode::Kind::element:
        writer.writeStartElement(node.name);
        writer.writeAttributes(node.attributes);
        for (const XmlNode& child : node.children) {
            write(writer, child);
        }
        writer.writeEndElement();
        break;
    case XmlNode::Kind::text:
        writer.writeCharacters(node.text);
        break;
    case XmlNode::Kind::comment:
        writer.writeComment(node.text);
        break;
    case XmlNode::Kind::processingInstruction:
        writer.writeProcessingInstruction(node.name, node.text);
        break;
    }
}

QByteArray serialized(const Document& document) {
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    for (const XmlNode& node : document) {
        write(writer, node);
    }
    writer.writeEndDocument();
    return bytes;
}

// The prefix the root binds to the namespace, declaring the usual one when
// the root has none; none when that prefix is bound to something else.
std::optional<QString> prefixFor(XmlNode& root, QLatin1StringView uri, const QString& usual) {
    for (const QXmlStreamAttribute& attribute : root.attributes) {
        const QStringView name = attribute.qualifiedName();
        if (name.startsWith(u"xmlns:") && attribute.value() == uri) {
            return name.mid(6).toString();
        }
    }
    const QString declaration = QStringLiteral("xmlns:") + usual;
    if (root.hasAttribute(declaration)) {
        return std::nullopt;
    }
    root.setAttribute(declaration, uri);
    return usual;
}

QString timestamp(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

RecentlyUsedFiles::RecentlyUsedFiles(QString path, std::chrono::milliseconds lockTimeout)
    : path_(std::move(path))
    , lockTimeout_(lockTimeout) {}

QString RecentlyUsedFiles::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recently-used.xbel");
}

RecentlyUsedFiles::Application RecentlyUsedFiles::quillmar() {
    // The command is quoted for a shell, as the format asks.
    return {QStringLiteral("Quillmar"), QStringLiteral("'quillmar %u'")};
}

std::expected<void, QString> RecentlyUsedFiles::add(const QUrl& file, const QString& mimeType,
                                                    const Application& application,
                                                    const QDateTime& now) const {
    if (!file.isLocalFile()) {
        return std::unexpected(QStringLiteral("%1 is not a local file").arg(file.toString()));
    }
    if (!QDir().mkpath(QFileInfo(path_).path())) {
        return std::unexpected(QStringLiteral("cannot make the folder of %1").arg(path_));
    }
    QLockFile lock(path_ + QStringLiteral(".lock"));
    if (!lock.tryLock(int(lockTimeout_.count()))) {
        return std::unexpected(QStringLiteral("%1 stays locked by another program").arg(path_));
    }

    Document document;
    QFile existing(path_);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            return std::unexpected(
                QStringLiteral("cannot read %1: %2").arg(path_, existing.errorString()));
        }
        // An empty file holds no list to keep.
        const QByteArray bytes = existing.readAll();
        if (!bytes.trimmed().isEmpty()) {
            auto parsed = parse(bytes);
            if (!parsed) {
                return std::unexpected(QStringLiteral("%1 is left as it is, it cannot be read: %2")
                                           .arg(path_, parsed.error()));
            }
            document = std::move(*parsed);
        }
    }
    const auto isElement = [](const XmlNode& node) { return node.kind == XmlNode::Kind::element; };
    auto root = std::find_if(document.begin(), document.end(), isElement);
    if (root == document.end()) {
        XmlNode xbel;
        xbel.name = QStringLiteral("xbel");
        xbel.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        document.push_back(std::move(xbel));
        root = std::prev(document.end());
    } else if (root->name != u"xbel") {
        return std::unexpected(QStringLiteral("%1 is left as it is, it is no XBEL list but <%2>")
                                   .arg(path_, root->name));
    }
    const auto bookmark = prefixFor(*root, bookmarkNamespace, QStringLiteral("bookmark"));
    const auto mime = prefixFor(*root, mimeNamespace, QStringLiteral("mime"));
    if (!bookmark || !mime) {
        return std::unexpected(
            QStringLiteral("%1 is left as it is, its namespace prefixes are taken").arg(path_));
    }

    const QString href = QString::fromUtf8(file.toEncoded());
    const QString stamp = timestamp(now);
    XmlNode* entry = nullptr;
    for (XmlNode& child : root->children) {
        if (child.kind == XmlNode::Kind::element && child.name == u"bookmark" &&
            QUrl::fromEncoded(child.attribute(u"href").toUtf8()) == file) {
            entry = &child;
            break;
        }
    }
    if (!entry) {
        entry = &root->children.emplace_back();
        entry->name = QStringLiteral("bookmark");
        entry->setAttribute(QStringLiteral("href"), href);
        entry->setAttribute(QStringLiteral("added"), stamp);
    }
    entry->setAttribute(QStringLiteral("modified"), stamp);
    entry->setAttribute(QStringLiteral("visited"), stamp);
    XmlNode& metadata =
        entry->element(QStringLiteral("info"))
            .element(QStringLiteral("metadata"), QStringLiteral("owner"), freedesktopOwner);
    XmlNode& type = metadata.element(*mime + QStringLiteral(":mime-type"));
    if (!type.hasAttribute(u"type")) {
        type.setAttribute(QStringLiteral("type"), mimeType);
    }
    XmlNode& record = metadata.element(*bookmark + QStringLiteral(":applications"))
                          .element(*bookmark + QStringLiteral(":application"),
                                   QStringLiteral("name"), application.name);
    if (!record.hasAttribute(u"exec")) {
        record.setAttribute(QStringLiteral("exec"), application.exec);
    }
    record.setAttribute(QStringLiteral("modified"), stamp);
    const int count = record.attribute(u"count").toInt();
    record.setAttribute(QStringLiteral("count"), QString::number(std::max(count, 0) + 1));

    if (const auto written = writeFileAtomically(path_, serialized(document)); !written) {
        return std::unexpected(written.error().description);
    }
    return {};
}

} // namespace quillmar
