/*
 * Renders a coding path as text by appending its steps in order.
 */
#include "llm/wire/CodingPath.h"

namespace quillmar::wire {

QString codingPathText(const CodingPath& path) {
    QString text;
    for (const CodingKey& key : path) {
        if (key.intValue) {
            text += QLatin1Char('[') + QString::number(*key.intValue) + QLatin1Char(']');
        } else {
            // Only a key after earlier text gets a dot: choices, 0, type gives choices[0].type.
            if (!text.isEmpty())
                text += QLatin1Char('.');
            text += key.stringValue;
        }
    }
    return text;
}

} // namespace quillmar::wire
