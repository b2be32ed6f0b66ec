#pragma once

#include <QString>

namespace quillmar {

// Shows a modal alert with one "OK" button and returns when it is dismissed.
void showAlert(const QString& message, const QString& informativeText);

} // namespace quillmar
