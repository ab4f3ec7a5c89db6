/*
 * Wraps the QTableWidget that is the only store of one flash file list: setList writes the rows as
 * hex text, list() parses them back, and add, removeCurrent and the moves edit rows in place.
 * Adding merges the new files into the current rows, sorts them and rewrites the table; where a
 * flash-size box exists it then picks the size that holds every entry.
 */
#include "FileListTable.h"

#include "AppRelativePath.h"
#include "FlashFileList.h"
#include "FlashFileName.h"
#include "FlashImage.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>

#include <limits>

namespace {

enum Column { kCommand, kAddress, kFile, kColumns };
const int kColumnWidths[kColumns] = {40, 80, 260};

// The row in front of which "up" and "down" put the current row.
constexpr int kUp = -1;
// The row is inserted before the old one is removed, so a move down must target two rows below:
// row 1 goes in front of row 3 and ends at 2 once row 1 is gone.
constexpr int kDown = 2;

QString cellText(const QTableWidget *table, int row, int column) {
  const QTableWidgetItem *item = table->item(row, column);
  return item == nullptr ? QString() : item->text();
}

}  // namespace

FileListTable::FileListTable(QTableWidget *table, int command, Unaddressed unaddressed,
                             QComboBox *flashSize, QObject *parent)
    : QObject(parent),
      table_(table),
      command_(command),
      unaddressed_(unaddressed),
      flashSize_(flashSize) {
  if (flashSize_ != nullptr) {
    // Lists every size flashSizeOfIndex knows until it returns 0, in megabytes: 8388608 bytes
    // shows as "8M".
    for (int i = 0; flashSizeOfIndex(i) != 0; ++i) {
      flashSize_->addItem(QStringLiteral("%1M").arg(flashSizeOfIndex(i) >> 20));
    }
  }
  setList({});
}

QList<KxWriteFlashParameters> FileListTable::list() const {
  QList<KxWriteFlashParameters> list;
  for (int row = 0; row < table_->rowCount(); ++row) {
    list.append({static_cast<int>(flashHexNumber(cellText(table_, row, kCommand))),
                 flashHexNumber(cellText(table_, row, kAddress)), cellText(table_, row, kFile),
                 QByteArray()});
  }
  return list;
}

void FileListTable::setList(const QList<KxWriteFlashParameters> &list) {
  // clear() also drops the header labels, so every column setting below is applied again.
  table_->clear();
  // Eliding on the left keeps the end of a long path, the file name, in view.
  table_->setTextElideMode(Qt::ElideLeft);
  table_->setRowCount(list.size());
  table_->setColumnCount(kColumns);
  table_->setHorizontalHeaderLabels({tr("命令"), tr("地址"), tr("文件")});
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->horizontalHeader()->setStretchLastSection(true);
  for (int column = 0; column < kColumns; ++column) {
    table_->setColumnWidth(column, kColumnWidths[column]);
  }
  for (int row = 0; row < list.size(); ++row) {
    const KxWriteFlashParameters &entry = list[row];
    table_->setItem(row, kCommand,
                    new QTableWidgetItem(QString::asprintf("0x%02X", unsigned(entry.command))));
    table_->setItem(row, kAddress,
                    new QTableWidgetItem(QString::asprintf("0x%06X", entry.parameter)));
    table_->setItem(row, kFile, new QTableWidgetItem(entry.file));
  }
}

uint32_t FileListTable::flashSize() const {
  return flashSize_ == nullptr ? 0 : flashSizeOfIndex(flashSize_->currentIndex());
}

void FileListTable::add(const QStringList &paths) {
  if (paths.isEmpty()) return;
  QList<KxWriteFlashParameters> entries;
  for (const QString &path : paths) {
    // An address taken from the file name wins; 0 falls back to the program name only in
    // ByProgramName lists.
    uint32_t address = flashAddressFromFileName(path);
    if (address == 0 && unaddressed_ == Unaddressed::ByProgramName) {
      address = programAddressFromFileName(path);
    }
    entries.append({command_, address, makeAppRelativePath(path), QByteArray()});
  }
  // New entries come first and the whole list is then sorted, so after an add the rows follow the
  // sort, not the user's earlier order.
  entries.append(list());
  sortFlashFileList(&entries);
  setList(entries);
  if (flashSize_ == nullptr) return;
  const uint64_t needed = neededFlashSize(entries);
  // A need beyond every board leaves the choice to the user.
  const int index =
      needed <= std::numeric_limits<uint32_t>::max() ? flashSizeIndex(uint32_t(needed)) : -1;
  if (index >= 0) flashSize_->setCurrentIndex(index);
}

void FileListTable::removeCurrent() {
  const int rows = table_->rowCount();
  if (rows == 0) return;
  int row = table_->currentRow();
  // With no current row the last one goes; the selection then stays at the same index or the new
  // last row: removing row 2 of 3 selects row 1.
  if (row < 0) row = rows - 1;
  table_->removeRow(row);
  if (row >= table_->rowCount()) row = table_->rowCount() - 1;
  table_->selectRow(row);
  table_->setFocus();
}

void FileListTable::moveCurrentUp() { moveCurrent(kUp); }

void FileListTable::moveCurrentDown() { moveCurrent(kDown); }

void FileListTable::moveCurrent(int offset) {
  table_->setFocus();
  int from = table_->currentRow();
  const int to = from + offset;
  // Rejects no current row and targets past either end; to may equal rowCount, which inserts after
  // the last row.
  if (from == to || from < 0 || to < 0 || from >= table_->rowCount() || to > table_->rowCount()) {
    return;
  }
  table_->insertRow(to);
  // The insert above pushed the source row down by one.
  if (to < from) ++from;
  for (int column = 0; column < table_->columnCount(); ++column) {
    table_->setItem(to, column, table_->takeItem(from, column));
  }
  table_->removeRow(from);
  table_->selectRow(from < to ? to - 1 : to);
}
