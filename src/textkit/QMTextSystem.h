#pragma once

#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "textkit/QMTextStorage.h"

#include <QObject>
#include <memory>

namespace quillmar {

// The storage, the first layout manager and the container a text view is
// made over. The view keeps it as a child object, so that it outlives the
// text view's own teardown, which still reads the container.
struct QMTextSystem : QObject {
    QMTextSystem() {
        manager.setAllowsNonContiguousLayout(true);
        container.setWidthTracksTextView(true);
        manager.addTextContainer(&container);
        manager.setTextStorage(storage);
    }

    std::shared_ptr<QMTextStorage> storage = std::make_shared<QMTextStorage>();
    LayoutManager manager;
    TextContainer container{QSizeF(0, TextContainer::UnlimitedHeight)};
};

} // namespace quillmar
