#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace quillmar {

// Whether an update is ready and how to install it. The version and the
// handler are set together and cleared together; every real change posts
// "QuillmarUpdateStatusDidChange" (object: the shared instance, no user info)
// so the toolbar can show or hide its install-update button. Main thread only.
class AppUpdateStatus : public QObject {
public:
    using InstallHandler = std::function<void()>;

    static AppUpdateStatus& shared();

    // The display version of the ready update; none when nothing is pending.
    const std::optional<QString>& readyVersion() const { return readyVersion_; }
    const InstallHandler& installHandler() const { return installHandler_; }

    // Records the ready update, replacing one already pending, and posts.
    void markReady(const QString& version, InstallHandler installHandler);
    // Forgets the pending update and posts; does nothing when none is pending.
    void clear();
    // Runs the install handler when an update is pending; otherwise nothing.
    void install() const;

private:
    AppUpdateStatus() = default;
    void post();

    std::optional<QString> readyVersion_;
    InstallHandler installHandler_;
};

namespace notifications {
inline constexpr QLatin1StringView updateStatusDidChange{"QuillmarUpdateStatusDidChange"};
} // namespace notifications

} // namespace quillmar
