#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace window {

// Flags of msgBox(): OK button only, with or without the exclamation icon.
constexpr int kMsgNoIcon = 0;
constexpr int kMsgExclamation = 48;

// Shows a modal message box with an OK button and returns when the user has dismissed it.
void msgBox(const QString& text, int flags = kMsgNoIcon, QWidget* parent = nullptr);

// Replaces the modal box, e.g. in tests, which see the text and flags and answer at once.
// An empty handler restores the real box.
using MessageBoxHandler = std::function<void(const QString& text, int flags)>;
void setMessageBoxHandler(MessageBoxHandler handler);

} // namespace window
