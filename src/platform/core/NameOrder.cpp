#include "platform/core/NameOrder.h"

#include "platform/core/IcuText.h"

#include <QLocale>
#include <memory>
#include <unicode/ucol.h>

namespace quillmar {

namespace {

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// ICU's collator directly rather than QCollator: QCollator falls back to
// comparing code units in the C locale and drops the numeric rule there.
// Secondary strength ignores case but keeps accents.
std::unique_ptr<UCollator, CollatorClose> makeCollator(const QLocale& locale) {
    const QByteArray name =
        locale.language() == QLocale::C ? QByteArrayLiteral("en_US") : locale.name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorClose> collator(ucol_open(name.constData(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
    }
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
    return collator;
}

// One collator per thread, made again when the default locale changes:
// opening one costs far more than a comparison.
const UCollator* collator() {
    struct Cached {
        QLocale locale;
        std::unique_ptr<UCollator, CollatorClose> collator;
    };
    thread_local Cached cached{QLocale(), makeCollator(QLocale())};
    const QLocale current;
    if (cached.locale != current) {
        cached = {current, makeCollator(current)};
    }
    return cached.collator.get();
}

} // namespace

int localizedStandardCompare(QStringView first, QStringView second) {
    switch (ucol_strcoll(collator(), first.utf16(), icuLength(first), second.utf16(),
                         icuLength(second))) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    case UCOL_EQUAL:
        break;
    }
    return 0;
}

QByteArray localizedStandardSortKey(QStringView name) {
    const UCollator* order = collator();
    QByteArray key(64, Qt::Uninitialized);
    for (;;) {
        // The length reported includes the terminating zero byte.
        const int32_t needed = ucol_getSortKey(order, name.utf16(), icuLength(name),
                                               reinterpret_cast<uint8_t*>(key.data()),
                                               static_cast<int32_t>(key.size()));
        if (needed <= key.size()) {
            key.truncate(needed > 0 ? needed - 1 : 0);
            return key;
        }
        key.resize(needed);
    }
}

} // namespace quillmar
