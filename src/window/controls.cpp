#include "window/controls.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <utility>

namespace window {

// Watches one edit widget: before any event reaches it, gives it the text its TextBox
// kept back, so it paints, takes keys and loses the focus with the text the program
// wrote; on FocusOut, runs the TextBox's lostFocus. A child of the edit widget; the
// TextBox detaches it when the wrapper is destroyed first (a form's members go before
// their child widgets, and a focused widget sends FocusOut as it dies).
class TextBoxWatcher : public QObject {
public:
    TextBoxWatcher(QWidget* edit, TextBox* box) : QObject(edit), box(box)
    {
        edit->installEventFilter(this);
    }
    void detach() { box = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (box && box->pending)
            box->showPending();
        if (event->type() != QEvent::FocusOut || !box || running)
            return false;
        // The box's own context menu takes the focus only until it closes, and a change of
        // active window (another program, or one of our dialogs) leaves the box as the
        // focus within its window: neither is the user leaving the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            return false;
        // The callback may run a nested event loop (a modal message box) in which anything
        // can happen, including the deletion of the edit widget and with it this watcher.
        // Work on copies and weak pointers, and touch nothing of ours once it is gone.
        const QPointer<QObject> target(watched);
        const QPointer<TextBoxWatcher> self(this);
        const std::function<void()> callback = box->lostFocus;
        if (!callback)
            return false;
        running = true;
        callback();
        if (self)
            running = false;
        // A deleted receiver must not get the event any more.
        return target.isNull();
    }

private:
    TextBox* box;
    bool running = false;
};

namespace {

constexpr int kMultiLineMargin = 1; // pixels

// Whether `text` in `font`, wrapped as the box wraps it, fits in `room` (pixels inside
// the margins).
bool fitsIn(const QString& text, const QFont& font, QTextOption::WrapMode wrap, QSizeF room)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    bool fits = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        height += line.height();
        fits = fits && line.naturalTextWidth() <= room.width();
    }
    layout.endLayout();
    return fits && height <= room.height();
}

// Runs a wrapper's click callback on a copy, so that the callback may replace it.
void runCallback(const std::function<void()>& callback)
{
    if (const auto copy = callback)
        copy();
}

} // namespace

void placeInTwips(const Form* form, QWidget* widget, TwipsRect rect)
{
    widget->setGeometry(form->toPixels(rect.left), form->toPixels(rect.top) + form->innerTop(),
                        form->toPixels(rect.width), form->toPixels(rect.height));
}

TextBox::TextBox(Form* form, TwipsRect rect, const QString& text, bool multiLine)
    : deferring(form->offscreen())
{
    QWidget* edit = nullptr;
    if (multiLine) {
        multi = new QPlainTextEdit(text, form);
        // Tab moves the focus on, as out of the classic multi-line box; it types nothing.
        multi->setTabChangesFocus(true);
        // The classic box set its text a pixel inside its border, not Qt's 4.
        multi->document()->setDocumentMargin(kMultiLineMargin);
        edit = multi;
    } else {
        line = new QLineEdit(text, form);
        edit = line;
    }
    placeInTwips(form, edit, rect);
    watcher = new TextBoxWatcher(edit, this);
}

TextBox::~TextBox()
{
    if (watcher)
        static_cast<TextBoxWatcher*>(watcher.data())->detach();
}

QString TextBox::text() const
{
    if (pending) {
        if (readsBackAsWritten(pendingText))
            return pendingText;
        showPending(); // the widget's own reading, whatever it makes of the text
    }
    return line ? line->text() : multi->toPlainText();
}

void TextBox::setText(const QString& text)
{
    pendingText = text;
    pending = true;
    if (!deferring)
        showPending();
}

void TextBox::fitTexts(const std::vector<QString>& texts)
{
    if (!multi)
        return;
    // The room the box's text has when no scroll bar shows: inside its frame and margins.
    const qreal margin = multi->document()->documentMargin();
    const QSizeF room = QSizeF(multi->contentsRect().size()) - QSizeF(2 * margin, 2 * margin);
    constexpr qreal kSmallest = 6; // points
    QFont font = multi->parentWidget()->font();
    if (!(font.pointSizeF() > 0))
        return; // a face sized in pixels: nothing to step in points
    for (qreal points = font.pointSizeF(); points >= kSmallest; points -= 0.5) {
        font.setPointSizeF(points);
        if (std::all_of(texts.begin(), texts.end(), [&](const QString& text) {
                return fitsIn(text, font, multi->wordWrapMode(), room);
            }))
            break;
    }
    multi->setFont(font);
}

bool TextBox::enabled() const
{
    // The box's own setting, whatever the form's state.
    return !editWidget()->testAttribute(Qt::WA_ForceDisabled);
}

void TextBox::setEnabled(bool enabled)
{
    widget()->setEnabled(enabled);
}

// Printable ASCII (and line breaks in a multi-line box) within the line box's length limit
// reads back from the edit widget exactly as written: the numbers and comments the
// program writes. Anything else the widget may change (cut, or a multi-line box's
// carriage returns and special spaces), so that is asked of the widget itself.
bool TextBox::readsBackAsWritten(const QString& text) const
{
    if (line && text.size() > line->maxLength())
        return false;
    return std::all_of(text.begin(), text.end(), [this](QChar c) {
        return (c >= QLatin1Char(' ') && c <= QLatin1Char('~')) ||
               (multi && c == QLatin1Char('\n'));
    });
}

void TextBox::showPending() const
{
    pending = false; // first: the widget's setText sends events of its own
    if (line) {
        // Show a text too long for the box from its start, as it reads.
        line->setText(pendingText);
        line->setCursorPosition(0);
    } else
        multi->setPlainText(pendingText);
}

QWidget* TextBox::widget() const
{
    if (pending)
        showPending();
    return editWidget();
}

QWidget* TextBox::editWidget() const
{
    return line ? static_cast<QWidget*>(line) : static_cast<QWidget*>(multi);
}

CheckBox::CheckBox(Form* form, TwipsRect rect, const QString& caption, int value)
    : box(new QCheckBox(caption, form))
{
    placeInTwips(form, box, rect);
    setValue(value);
    // clicked() comes from the user (mouse, space bar), not from setChecked().
    QObject::connect(box, &QCheckBox::clicked, box, [this] { runCallback(click); });
}

int CheckBox::value() const
{
    return box->isChecked() ? 1 : 0;
}

void CheckBox::setValue(int value)
{
    box->setChecked(value != 0);
}

QWidget* CheckBox::widget() const
{
    return box;
}

namespace {

// A command button answers Enter (Return or the keypad's Enter) as it answers Space: a
// focused QPushButton outside a dialog takes only Space. Enter clicks on the press, once
// however long the key is held.
class EnterButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

CommandButton::CommandButton(Form* form, TwipsRect rect, const QString& caption)
    : button(new EnterButton(caption, form))
{
    placeInTwips(form, button, rect);
    QObject::connect(button, &QPushButton::clicked, button, [this] { runCallback(click); });
}

QString CommandButton::caption() const
{
    return button->text();
}

void CommandButton::setCaption(const QString& caption)
{
    button->setText(caption);
}

QWidget* CommandButton::widget() const
{
    return button;
}

Label::Label(Form* form, TwipsRect rect, const QString& caption) : label(new QLabel(caption, form))
{
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeInTwips(form, label, rect);
    // A caption is never clipped: where the desktop's face is wider than the classic one,
    // the label runs on to the right (over blank space in every layout here).
    if (label->sizeHint().width() > label->width())
        label->resize(label->sizeHint().width(), label->height());
}

QWidget* Label::widget() const
{
    return label;
}

} // namespace window
