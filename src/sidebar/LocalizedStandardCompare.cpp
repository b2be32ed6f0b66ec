#include "sidebar/LocalizedStandardCompare.h"

#include <QCollator>
#include <QLocale>

namespace quillmar {

namespace {

// One collator per thread: QCollator is not thread safe, and making one per
// comparison would cost more than the comparison.
const QCollator& collator() {
    thread_local const QCollator instance = [] {
        // The C locale compares code units and has no numeric mode, so a
        // process without a language set sorts as English does.
        QLocale locale;
        if (locale.language() == QLocale::C) {
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        }
        QCollator made(locale);
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return instance;
}

} // namespace

int localizedStandardCompare(QStringView first, QStringView second) {
    return collator().compare(first, second);
}

QCollatorSortKey localizedStandardSortKey(const QString& name) {
    return collator().sortKey(name);
}

} // namespace quillmar
