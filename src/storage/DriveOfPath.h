#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace quillmar {

// Which drive a file written where nothing is now would land on. A note whose
// drive is unplugged leaves nothing at its path, and what is there instead is
// a folder of the system disk: the empty mount point, or a folder further up
// when the note was in a folder of the drive. A note written there is hidden
// once the drive is back, and a FUSE drive refuses to mount over it.
class DriveOfPath {
public:
    DriveOfPath() = delete;

    // The nearest folder above path that exists, when it lies on another
    // device than `device` (the one the file at path was read from): the
    // drive is away, or another one is mounted in its place. None when it
    // lies on that device, or cannot be looked at.
    static std::optional<QString> folderOnOtherDevice(const QString& path, std::uint64_t device);
};

} // namespace quillmar
