/*
 * Keeps the layout manager and the text view in step with a container: a new width or padding is
 * stored first and then reported to the manager, and a change of manager ends with a call to the
 * view.
 */
#include "platform/text/TextContainer.h"

#include "platform/text/LayoutManager.h"
#include "platform/text/TextView.h"

namespace quillmar {

TextContainer::TextContainer(QSizeF size)
    : size_(size) {}

TextContainer::~TextContainer() {
    if (layoutManager_)
        layoutManager_->removeTextContainer(this);
}

void TextContainer::setSize(QSizeF size) {
    // Compared before size_ is overwritten; a change of height alone is stored without telling the
    // manager.
    const bool widthChanged = size.width() != size_.width();
    size_ = size;
    if (widthChanged && layoutManager_)
        layoutManager_->textContainerChangedGeometry(this);
}

void TextContainer::setLineFragmentPadding(double padding) {
    if (padding == lineFragmentPadding_)
        return;
    lineFragmentPadding_ = padding;
    if (layoutManager_)
        layoutManager_->textContainerChangedGeometry(this);
}

void TextContainer::replaceLayoutManager(LayoutManager* manager) {
    if (!manager || manager == layoutManager_)
        return;
    LayoutManager* old = layoutManager_;
    if (old)
        old->handOverTo(*manager);
    else
        manager->addTextContainer(this);
    if (textView_)
        textView_->textContainerChangedLayoutManager();
}

} // namespace quillmar
