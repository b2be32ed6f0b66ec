#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace quillmar::test {

// Makes the files below a folder behave, for this process, as on the file
// systems of USB sticks, SD cards and many shared drives (FAT, exFAT, some
// network and FUSE file systems): two names cannot be exchanged, a rename
// cannot be told not to replace (renameat2() with flags fails with EINVAL),
// and hard links are refused (link() fails with EPERM). With readOnly, every
// rename and link there fails with EROFS, as on a drive the system made
// read-only after an error. The C library's renameat2(), rename() and link()
// are replaced for the whole test program that builds this file in; for
// other paths, and while no object lives, they do what the system does. One
// object at a time.
class LimitedFileSystem {
public:
    enum class Kind {
        withoutExchangeOrHardLinks,
        // As the kernel's own exFAT driver: no exchange and no hard links,
        // but a rename can be told not to replace.
        withoutExchangeOrHardLinksButNoReplace,
        readOnly,
    };

    explicit LimitedFileSystem(const QString& folder, Kind kind = Kind::withoutExchangeOrHardLinks);
    ~LimitedFileSystem();
    LimitedFileSystem(const LimitedFileSystem&) = delete;
    LimitedFileSystem& operator=(const LimitedFileSystem&) = delete;
};

// Runs a step right after each exchange of two names below a folder (a
// renameat2() with RENAME_EXCHANGE) has succeeded, as another thread of the
// program would if it ran just then. Works through the same replacement of
// renameat2() as LimitedFileSystem; one object at a time.
class AfterEachExchange {
public:
    AfterEachExchange(const QString& folder, std::function<void()> step);
    ~AfterEachExchange();
    AfterEachExchange(const AfterEachExchange&) = delete;
    AfterEachExchange& operator=(const AfterEachExchange&) = delete;
};

// Runs a step right before each exchange of two names below a folder is
// tried (a renameat2() with RENAME_EXCHANGE, which a LimitedFileSystem then
// refuses), on the thread about to exchange them: a test holds a save there,
// its new file written beside the old one and not yet in place. Works
// through the same replacement of renameat2() as LimitedFileSystem; one
// object at a time.
class BeforeEachExchange {
public:
    BeforeEachExchange(const QString& folder, std::function<void()> step);
    ~BeforeEachExchange();
    BeforeEachExchange(const BeforeEachExchange&) = delete;
    BeforeEachExchange& operator=(const BeforeEachExchange&) = delete;
};

// Runs a step right after each rename that puts a file in place below a
// folder (a rename(), or a renameat2() that exchanges nothing) has succeeded,
// on the thread that renamed: a test holds a write there, just after it
// happened. Works through the same replacements as LimitedFileSystem; one
// object at a time.
class AfterEachRename {
public:
    AfterEachRename(const QString& folder, std::function<void()> step);
    ~AfterEachRename();
    AfterEachRename(const AfterEachRename&) = delete;
    AfterEachRename& operator=(const AfterEachRename&) = delete;
};

// Runs a step right before each rename that would put a file in place below
// a folder (a rename(), or a renameat2() that exchanges nothing) is tried,
// on the thread about to rename: a test holds a write there, its new file
// written and about to take the name. Works through the same replacements
// as LimitedFileSystem; one object at a time.
class BeforeEachRename {
public:
    BeforeEachRename(const QString& folder, std::function<void()> step);
    ~BeforeEachRename();
    BeforeEachRename(const BeforeEachRename&) = delete;
    BeforeEachRename& operator=(const BeforeEachRename&) = delete;
};

// Makes the writes into one file fail part way, as a drive does that reports
// an I/O error (a stick pulled out for a moment, a bad sector): once
// bytesBeforeFailure more bytes went into the file at path (the file itself,
// whatever name it has), the next write into it fails with EIO, and the
// writes after that one succeed again. Works through a replacement of the C
// library's write() for the whole test program that builds this file in;
// one object at a time.
class FailingWrite {
public:
    FailingWrite(const QString& path, qint64 bytesBeforeFailure);
    ~FailingWrite();
    FailingWrite(const FailingWrite&) = delete;
    FailingWrite& operator=(const FailingWrite&) = delete;

    // Whether the failing write came.
    bool hasFailed() const;
};

// Holds a write into one file part way, as a slow drive does between the
// pieces of a long write: once bytesBeforeHold more bytes went into the file
// at path, the next write into it first runs step on the writing thread, and
// it and the writes after it then go on as the system does them. Works
// through the same replacement of write() as FailingWrite; one object of the
// two at a time.
class WriteHeldPartWay {
public:
    WriteHeldPartWay(const QString& path, qint64 bytesBeforeHold, std::function<void()> step);
    ~WriteHeldPartWay();
    WriteHeldPartWay(const WriteHeldPartWay&) = delete;
    WriteHeldPartWay& operator=(const WriteHeldPartWay&) = delete;
};

// What a re-mount of FAT or exFAT does to every file: gives the file at path
// a new inode number, with the same bytes and the same modification time.
void giveNewInode(const QString& path);

// Another editor's save: a new file with the bytes renamed over path.
void replaceByRename(const QString& path, const QByteArray& bytes);

// Another program's write in place, twice within one tick of a coarse clock
// (FAT, exFAT) or behind a FUSE file system's cached attributes: the file at
// path holds bytes, which must be of its length, under the time, size and
// inode it had.
void rewriteWithinOneTick(const QString& path, const QByteArray& bytes);

} // namespace quillmar::test
