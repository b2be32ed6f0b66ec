#pragma once

#include <QString>

namespace quillmar {

// One URL citation of a reply, as the vendor gave it. The range is kept in the
// vendor's own unit and never converted.
struct AnnotationModel {
    QString type;
    QString url;
    QString title;
    qint64 startIndex = 0;
    qint64 endIndex = 0;

    friend bool operator==(const AnnotationModel&, const AnnotationModel&) = default;
};

} // namespace quillmar
