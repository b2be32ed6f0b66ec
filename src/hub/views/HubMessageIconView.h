#pragma once

#include <QImage>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

namespace quillmar {

class HubService;

// Shows a Hub message's icon, scaled to fit and centred, loaded through the
// service's icon loader. An empty icon reference, or one that fails to load,
// shows a stack of documents. Every configure() supersedes the one before:
// its request is cancelled and a picture that still arrives for it is never
// shown, so a reused cell cannot show the previous message's icon.
class HubMessageIconView : public QWidget {
    Q_OBJECT
public:
    explicit HubMessageIconView(QWidget* parent = nullptr);
    ~HubMessageIconView() override;

    void configure(const QString& icon, HubService* service);

    // The picture shown now; null while loading.
    const QImage& image() const { return image_; }
    bool showsPlaceholder() const { return showsPlaceholder_; }
    // The loader's id of the request in flight, if any.
    const std::optional<QUuid>& requestID() const { return requestID_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void cancelRequest();
    void showPicture(const QImage& picture);

    QPointer<HubService> service_;
    std::optional<QUuid> requestID_;
    QUuid representationID_;
    QImage image_;
    bool showsPlaceholder_ = false;
};

} // namespace quillmar
