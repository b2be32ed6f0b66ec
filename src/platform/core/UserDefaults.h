#pragma once

#include "platform/core/FileError.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// Why a user-defaults value was not stored or the file was not used.
struct UserDefaultsError {
    enum class Kind {
        UnreadableFile,   // the file exists but could not be read
        UnparsableFile,   // the file is not a JSON object
        UnsupportedValue, // the value has no JSON form (type, or a non-finite number)
        WriteFailed,      // saving the file failed; the change stays in memory
    };
    Kind kind;
    QString description; // localized
};

// Preferences as typed values in one JSON file, read once at construction and
// written atomically after each change, off the calling thread
// (BackgroundFileWriter::shared()): the values in memory are the truth at
// once, and the file follows them. A write that fails is reported to the
// write-failure reporter; the change stays in memory. A new instance reads
// the file once the process's own writes have landed, and an instance that
// goes waits for them. Values keep their JSON type: a stored
// double reads back as a double even when it has no fraction, an integer as an
// integer, a string as a string. Kinds of value and their QVariant forms:
//   bool -> Bool;  integer -> LongLong (ULongLong above its range);
//   double -> Double;  string -> QString;  array -> QVariantList;
//   string-keyed map -> QVariantMap;  date -> QDateTime;  data -> QByteArray;
//   null inside an array or map -> std::nullptr_t.
// JSON has no date or data: they are stored as {"$date": "<ISO 8601 UTC with
// milliseconds>"} and {"$data": "<Base64>"}.
//
// A file that cannot be parsed is never overwritten: the instance starts empty
// and, at the first change, moves the file aside as "defaults.json.unreadable"
// (".unreadable.1", ... when taken) before writing a new one. A file that
// exists but cannot be read refuses every write for this run, as its content
// is unknown. Either way loadError() tells why. All members are thread safe.
class UserDefaults {
public:
    explicit UserDefaults(QString filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide instance on ApplicationIdentity::userDefaultsFilePath(),
    // created on first use.
    static std::shared_ptr<UserDefaults> standard();
    // Replaces the process-wide instance (tests); nullptr returns to the
    // default one at the next call of standard().
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
    // Receives every write of any instance that failed, on the writer's
    // thread; none drops them.
    static void setWriteFailureReporter(std::function<void(const UserDefaultsError&)> reporter);

    QString filePath() const { return filePath_; }
    // What went wrong reading the file at construction, if anything.
    std::optional<UserDefaultsError> loadError() const;

    // An invalid QVariant when the key is absent.
    QVariant objectForKey(const QString& key) const;
    // Stores value and asks for the file to be written. QStringList,
    // QVariantHash, int and float are accepted too and kept in the forms
    // above (a QStringList reads back as a QVariantList), as a restart would
    // give them. An invalid QVariant removes the key. Fails when the file may
    // not be written (unreadable, or unparsable and not to be moved aside);
    // the change stays in memory then too.
    std::expected<void, UserDefaultsError> setObject(const QString& key, const QVariant& value);
    std::expected<void, UserDefaultsError> removeObject(const QString& key);

    // Typed reads: none when the key is absent or holds another kind. Numbers
    // read as double whether stored as integer or double; integers only from
    // integers. Array and map conversions are all-or-nothing.
    std::optional<bool> boolForKey(const QString& key) const;
    std::optional<qint64> integerForKey(const QString& key) const;
    std::optional<double> doubleForKey(const QString& key) const;
    std::optional<QString> stringForKey(const QString& key) const;
    std::optional<QDateTime> dateForKey(const QString& key) const;
    std::optional<QByteArray> dataForKey(const QString& key) const;
    std::optional<QVariantList> arrayForKey(const QString& key) const;
    std::optional<QStringList> stringArrayForKey(const QString& key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString& key) const;

private:
    std::expected<void, UserDefaultsError> save();

    const QString filePath_;
    mutable QMutex mutex_;
    QVariantMap values_;
    std::optional<UserDefaultsError> loadError_;
    bool unparsableFileInPlace_ = false;
};

} // namespace quillmar
