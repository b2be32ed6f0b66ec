#include "documents/FileIconPreviewWidget.h"

#include "theme/DynamicThemeColor.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {
namespace {

// The size of the file icon: large enough to read as the file itself.
constexpr int iconSide = 128;

} // namespace

FileIconPreviewWidget::FileIconPreviewWidget(const QString& path, QWidget* parent)
    : QWidget(parent)
    , nameLabel_(new QLabel(this))
    //: File preview: button under a file that cannot be previewed
    , openButton_(new QPushButton(tr("Open with Default Application"), this)) {
    const QFileInfo info(path);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(QFileIconProvider().icon(info).pixmap(iconSide, iconSide));
    iconLabel->setAlignment(Qt::AlignCenter);

    nameLabel_->setText(info.fileName());
    nameLabel_->setAlignment(Qt::AlignCenter);
    nameLabel_->setWordWrap(true);
    nameLabel_->setTextFormat(Qt::PlainText);
    setThemeColor(nameLabel_, DynamicThemeColor::themeText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch();
    layout->addWidget(iconLabel);
    layout->addWidget(nameLabel_);
    layout->addWidget(openButton_, 0, Qt::AlignHCenter);
    layout->addStretch();

    connect(openButton_, &QPushButton::clicked, this, &FileIconPreviewWidget::openRequested);
}

FileIconPreviewWidget::~FileIconPreviewWidget() = default;

} // namespace quillmar
