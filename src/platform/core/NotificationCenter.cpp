#include "platform/core/NotificationCenter.h"

#include "platform/core/Dispatch.h"

#include <QMutex>
#include <QObject>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quillmar {

namespace {

struct Observer;
// The observers of one name, in registration order.
using ObserverList = std::list<std::shared_ptr<Observer>>;

struct Observer {
    QObject* owner = nullptr;
    QString name;
    QVariant object;
    NotificationCenter::Handler handler;
    // Its place in the list of its name, so that it leaves in constant time.
    ObserverList::iterator position;
    // Held while the handler runs; recursive so that a handler may remove its
    // own observer (or destroy its owner) on the delivering thread.
    std::recursive_mutex deliveryMutex;
    bool removed = false; // guarded by deliveryMutex
};

// An owner's observers and its one destroyed() connection, dropped with its
// last observer.
struct OwnerEntry {
    std::vector<std::shared_ptr<Observer>> observers;
    QMetaObject::Connection connection;
};

} // namespace

// Observers are kept by name and by owner, so that posting looks only at the
// observers of the name, and removing an owner's observers costs as many
// steps as it has, however many others there are: a chat that closes with
// thousands of widgets, each removing itself, must not take quadratic time.
struct NotificationCenter::State {
    QMutex mutex;
    std::unordered_map<QString, ObserverList> observersByName;
    std::unordered_map<QObject*, OwnerEntry> owners;

    void deliver(const Notification& notification) {
        std::vector<std::shared_ptr<Observer>> matching;
        {
            QMutexLocker locker(&mutex);
            const auto found = observersByName.find(notification.name);
            if (found != observersByName.end()) {
                for (const auto& observer : found->second) {
                    if (!observer->object.isValid() || observer->object == notification.object) {
                        matching.push_back(observer);
                    }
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
        std::vector<std::shared_ptr<Observer>> taken;
        {
            QMutexLocker locker(&mutex);
            const auto entry = owners.find(owner);
            if (entry == owners.end()) {
                return;
            }
            std::erase_if(entry->second.observers, [&](const std::shared_ptr<Observer>& observer) {
                if (name && observer->name != *name) {
                    return false;
                }
                const auto list = observersByName.find(observer->name);
                list->second.erase(observer->position);
                if (list->second.empty()) {
                    observersByName.erase(list);
                }
                taken.push_back(observer);
                return true;
            });
            if (entry->second.observers.empty()) {
                QObject::disconnect(entry->second.connection);
                owners.erase(entry);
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
    for (const auto& [owner, entry] : state_->owners) {
        QObject::disconnect(entry.connection);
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
    ObserverList& list = state_->observersByName[name];
    observer->position = list.insert(list.end(), observer);
    OwnerEntry& entry = state_->owners[owner];
    if (entry.observers.empty()) {
        // The owner's QObject base emits destroyed() last in its destruction;
        // the weak reference keeps a center that went first out of it.
        std::weak_ptr<State> weakState = state_;
        entry.connection = QObject::connect(owner, &QObject::destroyed, [weakState, owner] {
            if (const auto state = weakState.lock()) {
                state->remove(owner, nullptr);
            }
        });
    }
    entry.observers.push_back(std::move(observer));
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
