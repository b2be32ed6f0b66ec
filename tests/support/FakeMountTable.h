#pragma once

#include "storage/DriveOfPath.h"
#include "support/TestSupport.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <sys/sysmacros.h>

namespace quillmar::test {

// A mount table of the test's own (proc(5), "mountinfo"), which DriveOfPath
// reads in place of the system's while it lives; the system's is read again
// once it goes. It starts with the system disk alone.
class FakeMountTable {
public:
    struct Mount {
        DriveOfPath::Volume volume;
        std::uint64_t id = 100;
        std::uint64_t device = makedev(8, 17);
    };

    FakeMountTable() {
        write({});
        DriveOfPath::setMountTable(folder_.filePath("mountinfo"));
    }
    ~FakeMountTable() { DriveOfPath::setMountTable(DriveOfPath::defaultMountTable); }
    FakeMountTable(const FakeMountTable&) = delete;
    FakeMountTable& operator=(const FakeMountTable&) = delete;

    // Writes the table with these mounts after the system disk's.
    void write(const QList<Mount>& mounts) const {
        QByteArray table = "1 0 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
        for (const Mount& mount : mounts) {
            table += QStringLiteral("%1 1 %2:%3 %4 /media/STICK rw,relatime - %5 %6 rw\n")
                         .arg(mount.id)
                         .arg(major(mount.device))
                         .arg(minor(mount.device))
                         .arg(mount.volume.root, mount.volume.type, mount.volume.source)
                         .toUtf8();
        }
        folder_.write("mountinfo", table);
    }

private:
    TemporaryFolder folder_;
};

} // namespace quillmar::test
