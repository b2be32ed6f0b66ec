#pragma once

#include <QLatin1StringView>
#include <QListWidget>
#include <functional>

namespace quillmar {

// The list of sources: dragging a row carries the source's id under its own
// type; a drop between rows hands the id and the drop position (0 ... count)
// to onDrop, which says whether it was accepted.
class SourceListWidget : public QListWidget {
    Q_OBJECT
public:
    static constexpr QLatin1StringView sourceSectionType{"com.corvantis.Quillmar.source-section"};

    explicit SourceListWidget(QWidget* parent = nullptr);

    std::function<QString(int row)> idAtRow;
    std::function<bool(const QString& id, int dropIndex)> onDrop;

    // The drop position for a point: before the row under it when the point
    // lies in the row's upper half, else after it; after the last row below
    // every row.
    int dropIndexAt(const QPoint& point) const;

    QStringList mimeTypes() const override;
    // The dragged source's id under sourceSectionType.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace quillmar
