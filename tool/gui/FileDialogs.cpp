/*
 * Forwards each request to QFileDialog's static dialog, so that a subclass can answer instead; the
 * empty start folder leaves that choice to Qt.
 */
#include "FileDialogs.h"

#include <QFileDialog>

QStringList FileDialogs::openFiles(QWidget *parent, const QString &caption, const QString &filter) {
  return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
}

QString FileDialogs::openFile(QWidget *parent, const QString &caption, const QString &filter) {
  return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString FileDialogs::saveFile(QWidget *parent, const QString &caption, const QString &filter) {
  return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}
