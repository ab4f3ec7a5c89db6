// The files the tool sends. They are read whole, and only when they are
// regular files that a transfer can take: a device node such as /dev/zero
// or a FIFO nobody writes would keep the tool reading, or waiting, for ever.
#pragma once

#include <QByteArray>
#include <QString>

#include <limits>

// The largest file the tool sends. A transfer counts its bytes in 32 bits
// (4 GiB), but they are held in one QByteArray, whose size is an int and
// whose block holds its header and a terminating zero as well.
constexpr qint64 kMaxInputFileSize =
    qint64(std::numeric_limits<int>::max()) - qint64(sizeof(QByteArrayData)) - 1;

// Why the file cannot be sent, found without reading it (a front end checks
// its files before it starts a job); empty when it can.
QString inputFileProblem(const QString &path);
// Reads the whole file; false with the reason in *problem.
bool readInputFile(const QString &path, QByteArray *data, QString *problem);
