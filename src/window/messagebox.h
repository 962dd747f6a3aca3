#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace window {

// Flags of msgBox(): OK button only, with no icon, the exclamation or the information icon.
constexpr int kMsgNoIcon = 0;
constexpr int kMsgExclamation = 48;
constexpr int kMsgInformation = 64;

// Shows a modal message box with an OK button and returns when the user has dismissed it.
void msgBox(const QString& text, int flags = kMsgNoIcon, QWidget* parent = nullptr);

// What stands in for the modal box where no one is there to answer it (an analysis, a
// test): it sees the text and flags and returns at once. See Services.
using MessageBoxHandler = std::function<void(const QString& text, int flags)>;

} // namespace window
