#pragma once

// GoogleTest printers for Qt values, so that failed expectations show text
// rather than raw bytes. Found by argument-dependent lookup: Qt's types live
// in the global namespace.

#include <ostream>

#include <QByteArray>
#include <QString>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}
