#include "app/about.h"

#include "safetytext.h"
#include "version.h"

#include <portaudio.h>
#include <qcustomplot.h>
#include <samplerate.h>
#include <sndfile.h>

QString aboutText()
{
    return QStringLiteral(
               "**Heart Monitor %1**\n\n"
               "A heart-beat monitor on a sound card's recording input. It is not a medical "
               "device.\n\n"
               "Built with:\n\n"
               "- Qt %2 (LGPL-3.0)\n"
               "- %3 (MIT)\n"
               "- %4 (LGPL-2.1-or-later)\n"
               "- %5 (BSD-2-Clause)\n"
               "- QCustomPlot %6 (GPL-3.0-or-later)\n\n"
               "Copyright 2026 the heart-monitor developers. All rights reserved: no licence "
               "to copy, modify or distribute this software has been granted yet.")
        .arg(QStringLiteral(HEART_MONITOR_VERSION), QString::fromLatin1(qVersion()),
             QString::fromUtf8(Pa_GetVersionText()), QString::fromUtf8(sf_version_string()),
             QString::fromUtf8(src_get_version()), QStringLiteral(QCUSTOMPLOT_VERSION_STR));
}

QString safetyText()
{
    return QString::fromUtf8(kSafetyMarkdown);
}
