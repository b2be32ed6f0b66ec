#include "app/shell/RecentlyUsedFiles.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/FileReading.h"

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

// The list is read whole into a tree, which takes many times its size in
// memory: past this it is left alone. A month of a busy desktop's files is
// well under a megabyte.
constexpr qsizetype maximumListBytes = 8 * 1024 * 1024;
// The desktop's lists nest six elements deep; one nested past this is no
// list any desktop wrote, and writing it back walks its depth recursively.
constexpr int maximumDepth = 64;
// Room for what this adds beside the entry: the XML declaration and the
// namespace declarations a list without them gets.
constexpr qsizetype declarationBytes = 512;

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
    bool isLayout() const { return kind == Kind::text && text.trimmed().isEmpty(); }
    // Adds an element as the last child of this element, which sits depth
    // levels below the root. An element whose children are laid out on lines
    // of their own gets the new one on a line of its own, indented as GLib
    // indents the list (two spaces a level); one written on a single line
    // stays on it.
    XmlNode& appendElement(const QString& elementName, int depth) {
        const auto indented = [](int level) {
            return XmlNode{Kind::text, {}, {}, QLatin1Char('\n') + QString(2 * level, u' '), {}};
        };
        const bool laidOut =
            children.empty() || std::any_of(children.begin(), children.end(),
                                            [](const XmlNode& child) { return child.isLayout(); });
        if (!laidOut) {
            return children.emplace_back(XmlNode{Kind::element, elementName, {}, {}, {}});
        }
        if (children.empty() || !children.back().isLayout()) {
            children.push_back(indented(depth));
        }
        // Before the layout that ends this element's content.
        auto closing = std::prev(children.end());
        closing = children.insert(closing, indented(depth + 1));
        return *children.insert(std::next(closing),
                                XmlNode{Kind::element, elementName, {}, {}, {}});
    }
    // The first child element named elementName with the attribute holding
    // value (any such element without an attribute name), else a new one,
    // added as appendElement() adds it.
    XmlNode& element(int depth, const QString& elementName, const QString& attributeName = {},
                     const QString& value = {}) {
        for (XmlNode& child : children) {
            if (child.kind == Kind::element && child.name == elementName &&
                (attributeName.isEmpty() || child.attribute(attributeName) == value)) {
                return child;
            }
        }
        XmlNode& added = appendElement(elementName, depth);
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
            if (open.size() >= maximumDepth) {
                return std::unexpected(QStringLiteral("line %1: elements nested deeper than %2")
                                           .arg(reader.lineNumber())
                                           .arg(maximumDepth));
            }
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
            // The layout inside the root is kept as it was read, so that the
            // list written back is no larger than it was; around the root the
            // writer puts line breaks of its own.
            if (!open.empty()) {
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
    writer.writeStartDocument();
    for (const XmlNode& node : document) {
        writer.writeCharacters(QStringLiteral("\n"));
        write(writer, node);
    }
    writer.writeEndDocument();
    return bytes;
}

qsizetype serializedSize(const XmlNode& node) {
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    write(writer, node);
    return bytes.size();
}

// A file URI as GLib's g_filename_to_uri() writes it, and the other programs
// that keep the list with it: the path's bytes with every character that
// RFC 2396 does not allow literally in a path percent-encoded, so "[", "]"
// and ";" are encoded too, unlike in QUrl's encoding.
QByteArray fileUri(const QString& path) {
    return QByteArrayLiteral("file://") +
           QFile::encodeName(path).toPercentEncoding("/!$&'()*+,:=@");
}

// The path of a file URI in the file system's bytes, whichever characters
// its writer encoded; none for a URI of no local file.
std::optional<QByteArray> localPath(const QString& uri) {
    const QUrl url = QUrl::fromEncoded(uri.toUtf8());
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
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
    QByteArray bytes;
    if (QFileInfo::exists(path_)) {
        auto existing = RegularFile::open(path_);
        if (!existing) {
            return std::unexpected(
                QStringLiteral("cannot read %1: %2").arg(path_, existing.error().description));
        }
        if (existing->size() > maximumListBytes) {
            return std::unexpected(QStringLiteral("%1 is left as it is, it is larger than %2 bytes")
                                       .arg(path_)
                                       .arg(maximumListBytes));
        }
        auto read = existing->read(maximumListBytes);
        if (!read) {
            return std::unexpected(
                QStringLiteral("cannot read %1: %2").arg(path_, read.error().description));
        }
        bytes = std::move(*read);
        // An empty file holds no list to keep.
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

    const QString localFile = file.toLocalFile();
    const QByteArray nativePath = QFile::encodeName(localFile);
    const QString stamp = timestamp(now);
    XmlNode* entry = nullptr;
    for (XmlNode& child : root->children) {
        if (child.kind == XmlNode::Kind::element && child.name == u"bookmark" &&
            localPath(child.attribute(u"href")) == nativePath) {
            entry = &child;
            break;
        }
    }
    if (!entry) {
        entry = &root->appendElement(QStringLiteral("bookmark"), 0);
        entry->setAttribute(QStringLiteral("href"), QString::fromLatin1(fileUri(localFile)));
        entry->setAttribute(QStringLiteral("added"), stamp);
    }
    entry->setAttribute(QStringLiteral("modified"), stamp);
    entry->setAttribute(QStringLiteral("visited"), stamp);
    XmlNode& metadata =
        entry->element(1, QStringLiteral("info"))
            .element(2, QStringLiteral("metadata"), QStringLiteral("owner"), freedesktopOwner);
    XmlNode& type = metadata.element(3, *mime + QStringLiteral(":mime-type"));
    if (!type.hasAttribute(u"type")) {
        type.setAttribute(QStringLiteral("type"), mimeType);
    }
    XmlNode& record = metadata.element(3, *bookmark + QStringLiteral(":applications"))
                          .element(4, *bookmark + QStringLiteral(":application"),
                                   QStringLiteral("name"), application.name);
    if (!record.hasAttribute(u"exec")) {
        record.setAttribute(QStringLiteral("exec"), application.exec);
    }
    record.setAttribute(QStringLiteral("modified"), stamp);
    const int count = record.attribute(u"count").toInt();
    record.setAttribute(QStringLiteral("count"), QString::number(std::max(count, 0) + 1));

    // What others wrote is written back as it was read, so the list grows by
    // this entry alone; one that would grow more (text written with longer
    // escapes than it was read with) is left alone.
    const QByteArray list = serialized(document);
    if (list.size() > bytes.size() + serializedSize(*entry) + declarationBytes) {
        return std::unexpected(
            QStringLiteral("%1 is left as it is, written back it would grow from %2 to %3 bytes")
                .arg(path_)
                .arg(bytes.size())
                .arg(list.size()));
    }
    if (const auto written = writeFileAtomically(path_, list); !written) {
        return std::unexpected(written.error().description);
    }
    return {};
}

} // namespace quillmar
