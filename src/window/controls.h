#pragma once

#include "window/form.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace window {

// Position and size of a control inside its form's inner area, in twips.
struct TwipsRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// An editable text box, single-line or multi-line. The texts are exactly what the
// program writes; the user may type anything while the box is enabled.
//
// On a form no one sees (Form::offscreen()), a new text is only kept until the edit
// widget is asked for (widget()) or receives an event (a paint, a key, the focus): laying
// it out costs more than the rest of a refresh, and an analysis sets one at every refresh.
class TextBox {
public:
    TextBox(Form* form, TwipsRect rect, const QString& text, bool multiLine = false);
    ~TextBox();
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;
    QString text() const;
    void setText(const QString& text);
    bool enabled() const;
    void setEnabled(bool enabled); // false greys the box and blocks input
    QWidget* widget() const;

    // A multi-line box only: makes its font the largest, from the form's down in half points
    // to 6 points, at which each of `texts` wraps into lines that the box shows whole, with
    // no scroll bar. Today's faces are wider than the classic 8-point one that the boxes'
    // twips were laid out for; a box whose texts fit keeps the form's font.
    void fitTexts(const std::vector<QString>& texts);

    // Runs when the box loses the keyboard focus. It may open a modal message box; it is
    // not run again for this box while it is still running.
    std::function<void()> lostFocus;

private:
    friend class TextBoxWatcher;
    void showPending() const; // gives the edit widget the kept text, if any
    QWidget* editWidget() const;
    bool readsBackAsWritten(const QString& text) const;

    QLineEdit* line = nullptr;
    QPlainTextEdit* multi = nullptr;
    const bool deferring;         // the form is offscreen
    mutable bool pending = false; // pendingText is newer than the widget's text
    mutable QString pendingText;
    // Event filter on the edit widget, owned by it; told when this wrapper goes first.
    QPointer<QObject> watcher;
};

class CheckBox {
public:
    CheckBox(Form* form, TwipsRect rect, const QString& caption, int value);
    int value() const; // 1 ticked, 0 not
    void setValue(int value);
    QWidget* widget() const;

    // Runs after each change by the user.
    std::function<void()> click;

private:
    QCheckBox* box;
};

class CommandButton {
public:
    CommandButton(Form* form, TwipsRect rect, const QString& caption);
    QString caption() const; // reads back exactly as written
    void setCaption(const QString& caption);
    QWidget* widget() const;

    std::function<void()> click;

private:
    QPushButton* button;
};

class Label {
public:
    Label(Form* form, TwipsRect rect, const QString& caption);
    QWidget* widget() const;

private:
    QLabel* label;
};

// Places a Qt widget at a rectangle given in the form's twips.
void placeInTwips(const Form* form, QWidget* widget, TwipsRect rect);

} // namespace window
