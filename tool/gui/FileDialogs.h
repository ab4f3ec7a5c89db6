// The file dialogs the window asks: the real ones by default; tests put a
// stand-in in their place that answers without opening anything.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Empty when cancelled.
  virtual QStringList openFiles(QWidget *parent, const QString &caption, const QString &filter);
  virtual QString openFile(QWidget *parent, const QString &caption, const QString &filter);
  virtual QString saveFile(QWidget *parent, const QString &caption, const QString &filter);
};
