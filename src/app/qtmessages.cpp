#include "app/qtmessages.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace {

QtMessageHandler qtHandler = nullptr; // the handler before ours: set once, before threads

void dropNotes(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (qtHandler)
        qtHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

void quietQtNotes()
{
    if (qtHandler == nullptr)
        qtHandler = qInstallMessageHandler(dropNotes);
}
