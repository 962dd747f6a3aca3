#include "app/about.h"

#include "safetytext.h"
#include "version.h"

#include <FLAC/format.h>
#include <edflib.h>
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
               "Copyright 2026 the heart-monitor developers. Heart Monitor is free software: "
               "you can redistribute it and/or modify it under the terms of the GNU General "
               "Public License, version 3 or later, as published by the Free Software "
               "Foundation. It comes with no warranty. The licence's full text is the file "
               "LICENSE of its source (on Debian, /usr/share/common-licenses/GPL-3).\n\n"
               "Built with:\n\n"
               "- Qt %2 with Qt SVG (LGPL-3.0)\n"
               "- %3 (MIT)\n"
               "- %4 (LGPL-2.1-or-later)\n"
               "- %5 (BSD-2-Clause)\n"
               "- libFLAC %6 (BSD-3-Clause)\n"
               "- libedf (EDFlib) %7 (BSD-2-Clause)\n"
               "- libbiosig %8 (GPL-3.0-or-later)\n"
               "- QCustomPlot %9 (GPL-3.0-or-later)\n")
        .arg(QStringLiteral(HEART_MONITOR_VERSION), QString::fromLatin1(qVersion()),
             QString::fromUtf8(Pa_GetVersionText()), QString::fromUtf8(sf_version_string()),
             QString::fromUtf8(src_get_version()), QString::fromUtf8(FLAC__VERSION_STRING),
             QString::number(edflib_version() / 100.0, 'f', 2),
             QStringLiteral(HM_LIBBIOSIG_VERSION), QStringLiteral(QCUSTOMPLOT_VERSION_STR));
}

QString safetyText()
{
    return QString::fromUtf8(kSafetyMarkdown);
}
