#include "platform/core/NotificationCenter.h"

#include "platform/core/Dispatch.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <mutex>
#include <vector>

namespace quillmar {

namespace {

struct Observer {
    QObject* owner = nullptr;
    QString name;
    QVariant object;
    NotificationCenter::Handler handler;
    // Held while the handler runs; recursive so that a handler may remove its
    // own observer (or destroy its owner) on the delivering thread.
    std::recursive_mutex deliveryMutex;
    bool removed = false; // guarded by deliveryMutex
};

using ObserverList = std::vector<std::shared_ptr<Observer>>;

} // namespace

struct NotificationCenter::State {
    QMutex mutex;
    ObserverList observers;
    // One destroyed() connection per owner, dropped with its last observer.
    QHash<QObject*, QMetaObject::Connection> ownerConnections;

    void deliver(const Notification& notification) {
        ObserverList matching;
        {
            QMutexLocker locker(&mutex);
            for (const auto& observer : observers) {
                if (observer->name == notification.name &&
                    (!observer->object.isValid() || observer->object == notification.object)) {
                    matching.push_back(observer);
                }
            }
        }
        // Handlers run unlocked, so they may post, add or remove observers.
        for (const auto& observer : matching) {
            std::lock_guard guard(observer->deliveryMutex);
            if (!observer->removed) {
                observer->handler(notification);
            }
        }
    }

    // Takes out the owner's observers (all of them, or those for name) and
    // waits for deliveries to them running on other threads.
    void remove(QObject* owner, const QString* name) {
        ObserverList taken;
        {
            QMutexLocker locker(&mutex);
            bool ownerStillObserves = false;
            std::erase_if(observers, [&](const std::shared_ptr<Observer>& observer) {
                if (observer->owner != owner) {
                    return false;
                }
                if (name && observer->name != *name) {
                    ownerStillObserves = true;
                    return false;
                }
                taken.push_back(observer);
                return true;
            });
            if (!ownerStillObserves) {
                QObject::disconnect(ownerConnections.take(owner));
            }
        }
        for (const auto& observer : taken) {
            std::lock_guard guard(observer->deliveryMutex);
            observer->removed = true;
        }
    }
};

NotificationCenter::NotificationCenter()
    : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() {
    QMutexLocker locker(&state_->mutex);
    for (const auto& connection : std::as_const(state_->ownerConnections)) {
        QObject::disconnect(connection);
    }
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject* owner, const QString& name, Handler handler,
                                     const QVariant& object) {
    Q_ASSERT(owner && handler);
    auto observer = std::make_shared<Observer>();
    observer->owner = owner;
    observer->name = name;
    observer->object = object;
    observer->handler = std::move(handler);

    QMutexLocker locker(&state_->mutex);
    state_->observers.push_back(std::move(observer));
    if (!state_->ownerConnections.contains(owner)) {
        // The owner's QObject base emits destroyed() last in its destruction;
        // the weak reference keeps a center that went first out of it.
        std::weak_ptr<State> weakState = state_;
        state_->ownerConnections.insert(
            owner, QObject::connect(owner, &QObject::destroyed, [weakState, owner] {
                if (const auto state = weakState.lock()) {
                    state->remove(owner, nullptr);
                }
            }));
    }
}

void NotificationCenter::removeObserver(QObject* owner) {
    state_->remove(owner, nullptr);
}

void NotificationCenter::removeObserver(QObject* owner, const QString& name) {
    state_->remove(owner, &name);
}

void NotificationCenter::post(const Notification& notification) const {
    state_->deliver(notification);
}

void NotificationCenter::post(const QString& name, const QVariant& object,
                              const QVariantMap& userInfo) const {
    state_->deliver(Notification{name, object, userInfo});
}

void NotificationCenter::postOnMainThread(Notification notification) const {
    std::weak_ptr<State> weakState = state_;
    dispatch::runOnMainThread([weakState, notification = std::move(notification)] {
        if (const auto state = weakState.lock()) {
            state->deliver(notification);
        }
    });
}

} // namespace quillmar
