#include "app/guitext.h"

#include <QRegularExpression>

QString windowText(const std::string& reason)
{
    QString text = QString::fromStdString(reason).trimmed();
    // The hint may end a sentence that lacks its full stop ("... number 7 (see
    // --list-inputs) The system's default input is used.") or stand inside one.
    static const QRegularExpression endsSentence(
        QStringLiteral(" \\(see --list-inputs\\)(?= +\\p{Lu})"));
    text.replace(endsSentence, QStringLiteral(" (the Input menu lists the devices)."));
    text.replace(QStringLiteral(" (see --list-inputs)"),
                 QStringLiteral(" (the Input menu lists the devices)"));
    if (!text.isEmpty() && !text.endsWith('.') && !text.endsWith('!') && !text.endsWith('?'))
        text += '.';
    return text;
}
