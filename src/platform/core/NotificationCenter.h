#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

class QObject;

namespace quillmar {

// One announcement: a name, an optional object (the sender or the item the
// announcement is about: a QObject*, a QUrl, ...) and a user-info map.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Named notifications between components that hold no references to each
// other. Observers are registered for an owner and stop receiving when the
// owner is destroyed or removed explicitly. Delivery is synchronous on the
// posting thread, in registration order. Every member is thread safe.
//
// Removing an observer waits while another thread is inside its handler, so
// that after removal (and so after the owner's destruction) the handler never
// runs again. An owner living on another thread than the posters should remove
// itself in its own destructor, before its members go away: the automatic
// removal runs only when the QObject base is destroyed.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide center every component posts to.
    static NotificationCenter& defaultCenter();

    // Calls handler for every notification called name. With a valid object,
    // only for notifications whose object equals it (QVariant equality, so
    // pointers compare by identity and URLs by value).
    void addObserver(QObject* owner, const QString& name, Handler handler,
                     const QVariant& object = {});
    // Removes every observer of owner, or only those for name.
    void removeObserver(QObject* owner);
    void removeObserver(QObject* owner, const QString& name);

    void post(const Notification& notification) const;
    void post(const QString& name, const QVariant& object = {},
              const QVariantMap& userInfo = {}) const;
    // Queues the notification to the main thread's event loop and posts it
    // there; returns at once. Dropped when this center is gone by then.
    void postOnMainThread(Notification notification) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace quillmar
