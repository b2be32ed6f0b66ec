#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace quillmar {

// A query that writes itself as a form-data body for a given boundary (the
// upload queries). Never fails.
class MultipartFormDataBodyEncodable {
public:
    virtual ~MultipartFormDataBodyEncodable() = default;
    virtual QByteArray encode(const QString& boundary) const = 0;
};

// One part of a form-data body. A file part is written only when it has both
// a file name and data, a value part only when it has a value; a part that is
// not written leaves no trace, not even its boundary line.
struct MultipartFormDataEntry {
    struct File {
        QString paramName;
        std::optional<QString> fileName;
        std::optional<QByteArray> fileData;
        QString contentType;
    };
    // Written as text: a string unchanged, an integer in decimal, a number in
    // the shortest form that reads back the same with ".0" for whole numbers
    // (0.2 stays 0.2, one is 1.0), a Boolean as true or false.
    using Value = std::variant<QString, qint64, double, bool>;
    struct String {
        QString paramName;
        std::optional<Value> value;
    };

    std::variant<File, String> entry;

    static MultipartFormDataEntry file(QString paramName, std::optional<QString> fileName,
                                       std::optional<QByteArray> fileData, QString contentType) {
        return {File{std::move(paramName), std::move(fileName), std::move(fileData),
                     std::move(contentType)}};
    }
    static MultipartFormDataEntry string(QString paramName, std::optional<Value> value) {
        return {String{std::move(paramName), std::move(value)}};
    }
};

// Writes a form-data body byte for byte: each written part opens with "--"
// and the boundary, carries a Content-Disposition line (and, for a file, a
// Content-Type line), a blank line, its bytes and CR LF; the body closes
// with "--", the boundary, "--" and CR LF. Names and file names are
// inserted unchanged, nothing is escaped.
class MultipartFormDataBodyBuilder {
public:
    MultipartFormDataBodyBuilder(QString boundary, std::vector<MultipartFormDataEntry> entries);
    QByteArray buildBody() const;

    // The text a value part carries.
    static QByteArray valueText(const MultipartFormDataEntry::Value& value);

private:
    QString boundary_;
    std::vector<MultipartFormDataEntry> entries_;
};

} // namespace quillmar
