/*
 * Turns a JSON file into a map of QVariants and back, with jsonFromVariant and variantFromJson as
 * the two directions. The constructor fills the map; a change converts the value through JSON,
 * puts it into the map under mutex_ and calls save(), which hands the whole document to the shared
 * background writer. Typed reads go through objectForKey() and then test the exact type of the
 * copy they got. Because a failed write shows up only after save() has returned, it travels
 * through a process-wide reporter with its own mutex, apart from the one guarding the standard
 * instance.
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/ApplicationIdentity.h"
#include "platform/core/BackgroundFileWriter.h"
#include "platform/core/FileMove.h"
#include "platform/core/FileReading.h"
#include "platform/core/StrictJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

using Json = nlohmann::json;

constexpr const char* dateTag = "$date";
constexpr const char* dataTag = "$data";

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text) {
    return text.toStdString();
}

QVariant variantFromJson(const Json& value);

// Gives the date or data that a one-key tag object stands for. An invalid QVariant means "not a
// tag", and variantFromJson then reads the object as an ordinary map, so a malformed tag keeps its
// content as a map instead of being lost.
QVariant taggedVariant(const Json& object) {
    if (object.size() != 1) {
        return {};
    }
    // items() yields its pairs by value: bind the key and value, not the pair.
    const auto entry = object.begin();
    const std::string& tag = entry.key();
    const Json& content = entry.value();
    if (!content.is_string()) {
        return {};
    }
    const QString text = fromUtf8(content.get_ref<const std::string&>());
    if (tag == dateTag) {
        const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    if (tag == dataTag) {
        // Without the abort option Qt skips characters outside the Base64 alphabet and returns
        // whatever bytes remain, so ordinary text under this key would turn into data. Empty text
        // decodes to an empty but valid QByteArray and still counts as data.
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? QVariant(*decoded) : QVariant();
    }
    return {};
}

QVariant variantFromJson(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue(value.get<qint64>());
    // The parser gives every non-negative integer this type, so a 5 from the file arrives here
    // while a 5 from setObject() arrives as number_integer. Both have to end as LongLong, or
    // integerForKey() would miss the one from the file. 9223372036854775807 still fits; one more
    // stays ULongLong.
    case Json::value_t::number_unsigned: {
        const auto number = value.get<quint64>();
        return number <= quint64(std::numeric_limits<qint64>::max())
                   ? QVariant::fromValue(qint64(number))
                   : QVariant::fromValue(number);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return fromUtf8(value.get_ref<const std::string&>());
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const auto& element : value) {
            list.append(variantFromJson(element));
        }
        return list;
    }
    case Json::value_t::object: {
        if (QVariant tagged = taggedVariant(value); tagged.isValid()) {
            return tagged;
        }
        QVariantMap map;
        for (const auto& [key, element] : value.items()) {
            map.insert(fromUtf8(key), variantFromJson(element));
        }
        return map;
    }
    default: // null, or binary, which parsing never yields
        // A QVariant holding nullptr is valid, unlike a default-constructed one, so a stored null
        // stays distinct from an absent key.
        return QVariant::fromValue(nullptr);
    }
}

// Yields nullopt for a value without a JSON form. Containers recurse and give up at the first such
// element, so a list or map is converted whole or not at all.
std::optional<Json> jsonFromVariant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Json(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return Json(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Json(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // JSON has no notation for infinity or NaN; nlohmann would write them as null, and the
        // value would read back as another kind.
        return std::isfinite(number) ? std::optional<Json>(number) : std::nullopt;
    }
    case QMetaType::QString:
        return Json(toUtf8(value.toString()));
    case QMetaType::QByteArray:
        // The inner braces form a key and value pair, from which nlohmann builds an object with
        // one member, the shape taggedVariant looks for.
        return Json{{dataTag, value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            return std::nullopt;
        }
        // Converting to UTC keeps the moment but not the zone: 12:00 at +02:00 is stored as 10:00Z
        // and reads back as a UTC time.
        return Json{{dateTag, toUtf8(date.toUTC().toString(Qt::ISODateWithMs))}};
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json array = Json::array();
        for (const QVariant& element : value.toList()) {
            auto json = jsonFromVariant(element);
            if (!json) {
                return std::nullopt;
            }
            array.push_back(std::move(*json));
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        Json object = Json::object();
        // toMap() also accepts a QVariantHash, so both kinds share this loop and read back as a
        // QVariantMap.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto json = jsonFromVariant(it.value());
            if (!json) {
                return std::nullopt;
            }
            object[toUtf8(it.key())] = std::move(*json);
        }
        return object;
    }
    case QMetaType::Nullptr:
        return Json(nullptr);
    default:
        return std::nullopt;
    }
}

// Three types suffice because values pass through variantFromJson before they are kept: an int has
// become LongLong and a float Double by then.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

UserDefaultsError writeFailed(const QString& path, const QString& reason) {
    //: Error description when the preferences could not be saved; %1 is the file's path, %2 the
    //: reason
    return {
        UserDefaultsError::Kind::WriteFailed,
        QCoreApplication::translate("UserDefaults", "Could not save the preferences to “%1”: %2")
            .arg(path, reason)};
}

// Before the standard instance, so that they outlive it: its end waits for
// its writes, which may fail.
std::mutex reporterMutex;
std::function<void(const UserDefaultsError&)> writeFailureReporter;

std::mutex standardMutex;
std::shared_ptr<UserDefaults> standardInstance;

void reportWriteFailure(const UserDefaultsError& error) {
    // The lock is held during the call, so once setWriteFailureReporter() has returned, the
    // previous reporter is no longer running. A reporter must not call setWriteFailureReporter()
    // itself, as the mutex is not recursive.
    const std::lock_guard guard(reporterMutex);
    if (writeFailureReporter) {
        writeFailureReporter(error);
    }
}

} // namespace

UserDefaults::UserDefaults(QString filePath)
    : filePath_(std::move(filePath)) {
    // What this process stored in the file before is there to read.
    BackgroundFileWriter::shared().flush();
    const auto bytes = readFileBytes(filePath_);
    // A missing file is the normal first start: the map stays empty, no error is set, and save()
    // may create the file.
    if (!bytes && bytes.error().code == ENOENT) {
        return;
    }
    if (!bytes) {
        //: Error description when the preferences file exists but cannot be read; %1 is its path,
        //: %2 the reason
        loadError_ = {UserDefaultsError::Kind::UnreadableFile,
                      QCoreApplication::translate("UserDefaults",
                                                  "Could not read the preferences file “%1”: %2")
                          .arg(filePath_, bytes.error().description)};
        return;
    }
    const auto parsed = parseJsonStrictly(*bytes);
    // Valid JSON with another top level, such as [1, 2], counts as unparsable too, since there are
    // no keys to read. The flag makes the first save() move the file away before anything is
    // written in its place.
    if (!parsed || !parsed->is_object()) {
        unparsableFileInPlace_ = true;
        //: Error description when the preferences file is not valid; %1 is its path
        loadError_ = {UserDefaultsError::Kind::UnparsableFile,
                      QCoreApplication::translate("UserDefaults",
                                                  "The preferences file “%1” is not valid JSON; it "
                                                  "is kept aside and the defaults are used.")
                          .arg(filePath_)};
        return;
    }
    for (const auto& [key, value] : parsed->items()) {
        values_.insert(fromUtf8(key), variantFromJson(value));
    }
}

UserDefaults::~UserDefaults() {
    BackgroundFileWriter::shared().flush();
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::lock_guard guard(standardMutex);
    // Creation happens under the lock, so two threads asking first at the same time get the same
    // instance.
    if (!standardInstance) {
        standardInstance =
            std::make_shared<UserDefaults>(ApplicationIdentity::userDefaultsFilePath());
    }
    return standardInstance;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard guard(standardMutex);
    // Callers that still hold the previous instance keep it alive. If this was the last reference,
    // its destructor runs here and waits for the writer with standardMutex held.
    standardInstance = std::move(defaults);
}

void UserDefaults::setWriteFailureReporter(std::function<void(const UserDefaultsError&)> reporter) {
    const std::lock_guard guard(reporterMutex);
    writeFailureReporter = std::move(reporter);
}

std::optional<UserDefaultsError> UserDefaults::loadError() const {
    QMutexLocker locker(&mutex_);
    return loadError_;
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    QMutexLocker locker(&mutex_);
    return values_.value(key);
}

std::expected<void, UserDefaultsError> UserDefaults::setObject(const QString& key,
                                                               const QVariant& value) {
    if (!value.isValid()) {
        // Has to come before the lock below: removeObject() takes mutex_ itself, and a QMutex is
        // not recursive by default.
        return removeObject(key);
    }
    // Converted before the map is touched, so a value that is refused leaves the earlier one under
    // this key in place.
    const auto json = jsonFromVariant(value);
    if (!json) {
        //: Error description when a preference value cannot be stored; %1 is the preference key
        return std::unexpected(UserDefaultsError{
            UserDefaultsError::Kind::UnsupportedValue,
            QCoreApplication::translate("UserDefaults",
                                        "The value for “%1” cannot be stored in the preferences.")
                .arg(key)});
    }
    QMutexLocker locker(&mutex_);
    // Kept in the form a later reading of the file gives, so that a value reads
    // the same before and after a restart.
    values_.insert(key, variantFromJson(*json));
    return save();
}

std::expected<void, UserDefaultsError> UserDefaults::removeObject(const QString& key) {
    QMutexLocker locker(&mutex_);
    // Removing an absent key changes nothing, so it succeeds without asking for a write.
    if (values_.remove(key) == 0) {
        return {};
    }
    return save();
}

// Called with mutex_ held, so the writes are asked for in the order of the
// changes.
std::expected<void, UserDefaultsError> UserDefaults::save() {
    if (loadError_ && loadError_->kind == UserDefaultsError::Kind::UnreadableFile) {
        // loadError_ is not cleared after construction, so this refusal lasts as long as the
        // instance.
        return std::unexpected(*loadError_);
    }
    if (unparsableFileInPlace_) {
        if (const auto moved = moveUnreadableFileAside(filePath_); !moved) {
            return std::unexpected(writeFailed(filePath_, moved.error().description));
        }
        // Cleared only after the move has succeeded. A failed move is therefore tried again at the
        // next change, and later saves do not move the newly written file aside.
        unparsableFileInPlace_ = false;
    }

    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    Json document = Json::object();
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
        // The dereference relies on values_ holding nothing but results of variantFromJson, whose
        // kinds jsonFromVariant accepts. Code that fills values_ another way must keep to this.
        document[toUtf8(it.key())] = *jsonFromVariant(it.value());
    }
    // Indents by two spaces and leaves non-ASCII text as it is; the replace handler substitutes
    // invalid UTF-8 where the default one would throw.
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
    // The callback owns a copy of the path and does not capture this, so it needs nothing from the
    // instance when it runs.
    BackgroundFileWriter::shared().write(
        filePath_, QByteArray::fromStdString(text),
        [path = filePath_](const std::expected<void, FileError>& written) {
            if (!written) {
                reportWriteFailure(writeFailed(path, written.error().description));
            }
        });
    // Success means only that the write was asked for.
    return {};
}

std::optional<bool> UserDefaults::boolForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    // The type is compared exactly because QVariant converts freely: toBool() on the integer 1
    // would give true, where this gives none.
    return value.typeId() == QMetaType::Bool ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<qint64> UserDefaults::integerForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    // A stored 3.0 gives none here, and so does an integer above the qint64 range, which is kept
    // as ULongLong.
    return value.typeId() == QMetaType::LongLong ? std::optional(value.toLongLong()) : std::nullopt;
}

std::optional<double> UserDefaults::doubleForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    // Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
    return isNumber(value) ? std::optional(value.toDouble()) : std::nullopt;
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QString ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QDateTime> UserDefaults::dateForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QDateTime ? std::optional(value.toDateTime())
                                                  : std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? std::optional(value.toByteArray())
                                                   : std::nullopt;
}

std::optional<QVariantList> UserDefaults::arrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList ? std::optional(value.toList()) : std::nullopt;
}

// Builds on arrayForKey(), since a stored QStringList is kept as a QVariantList. An empty array
// gives an empty list, not none, while ["a", 1] gives none because of its second element.
std::optional<QStringList> UserDefaults::stringArrayForKey(const QString& key) const {
    const auto array = arrayForKey(key);
    if (!array) {
        return std::nullopt;
    }
    QStringList strings;
    strings.reserve(array->size());
    for (const QVariant& element : *array) {
        if (element.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        strings.append(element.toString());
    }
    return strings;
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    // An object that was read as a date or data tag has that type in the map, so it gives none
    // here.
    return value.typeId() == QMetaType::QVariantMap ? std::optional(value.toMap()) : std::nullopt;
}

} // namespace quillmar
