#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace quillmar {

// One Quillmar per desktop session. The first process owns the session bus
// name "com.corvantis.Quillmar" and serves an "Open" call on it; a later
// launch hands its files to that call and exits. Only the session bus of the
// user is reached, so only the user's own programs can ask.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.corvantis.Quillmar")
public:
    static constexpr QLatin1StringView objectPath{"/com/corvantis/Quillmar"};

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the bus name and serves "Open". False when another process owns
    // it. Without a session bus there is nobody to share with, so this
    // process counts as the one.
    bool claim();
    // Sends the files to the process that owns the name; an empty list asks
    // it to show its window. False when it could not be reached.
    static bool forwardToRunningInstance(const QList<QUrl>& files);

public slots:
    // The D-Bus method: absolute paths of files to open.
    Q_SCRIPTABLE void Open(const QStringList& paths);

signals:
    // Files another launch handed over; empty: show the window.
    void openRequested(const QList<QUrl>& files);

private:
    bool registered_ = false;
};

} // namespace quillmar
