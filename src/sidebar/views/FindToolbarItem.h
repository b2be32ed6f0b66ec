#pragma once

#include <QWidgetAction>
#include <functional>

namespace quillmar {

// The find bar's toolbar item: its widget is the find view. The toolbar's
// periodic validation calls validate(), which only runs onValidate.
class FindToolbarItem : public QWidgetAction {
    Q_OBJECT
public:
    static constexpr const char* Identifier = "com.corvantis.quillmar.toolbar.find";

    explicit FindToolbarItem(QObject* parent = nullptr);

    std::function<void()> onValidate;
    void validate();
};

} // namespace quillmar
