#pragma once

#include <QString>
#include <QStringView>
#include <unicode/utypes.h>

namespace quillmar {

// ICU works on UTF-16 like QString, so a text is handed over without a copy.
inline const UChar* icuText(QStringView text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

inline UChar* icuBuffer(QString& text) {
    return reinterpret_cast<UChar*>(text.data());
}

// ICU counts in 32-bit lengths.
inline int32_t icuLength(QStringView text) {
    return static_cast<int32_t>(text.size());
}

} // namespace quillmar
