#pragma once

#include <QWidget>

namespace quillmar {

// The corner of a table's scroll view beside its header, painted like the
// header: the code-block background with a one-point bottom line.
class MDTableHeaderCornerView : public QWidget {
    Q_OBJECT
public:
    explicit MDTableHeaderCornerView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmar
