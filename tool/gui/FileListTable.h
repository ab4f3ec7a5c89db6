// One of the window's file lists: a table whose rows are flash entries
// (command, address, file), editable in place, what its add, delete and
// move buttons do and, for the lists packed into one image, the flash-size
// choice. The table itself holds the list: every read goes back to it.
#pragma once

#include "KxRequestRecords.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <cstdint>

class QComboBox;
class QTableWidget;

class FileListTable : public QObject {
  Q_OBJECT

 public:
  // Where an added file goes when its name carries no address.
  enum class Unaddressed { AtZero, ByProgramName };

  // flashSize may be null: that list is never packed into an image.
  FileListTable(QTableWidget *table, int command, Unaddressed unaddressed, QComboBox *flashSize,
                QObject *parent);

  QList<KxWriteFlashParameters> list() const;
  // Replaces the whole table, in the list's order.
  void setList(const QList<KxWriteFlashParameters> &list);
  // The chosen flash size in bytes; 0 when nothing is chosen.
  uint32_t flashSize() const;

  // Files the user chose, in the dialog's order; none changes nothing.
  void add(const QStringList &paths);
  void removeCurrent();
  void moveCurrentUp();
  void moveCurrentDown();

 private:
  // The current row moved in front of row current + offset.
  void moveCurrent(int offset);

  QTableWidget *table_;
  int command_;
  Unaddressed unaddressed_;
  QComboBox *flashSize_;
};
