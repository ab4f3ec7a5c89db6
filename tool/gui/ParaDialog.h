// Asks for the command, start address and length of a flash read. The
// caller learns from isAccepted() whether OK was pressed: closing the
// dialog in any other way leaves it false.
#pragma once

#include <QDialog>

#include <cstdint>

namespace Ui {
class ParaDialog;
}

class ParaDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ParaDialog(QWidget *parent = nullptr);
  ~ParaDialog() override;

  // Shows the three values as "0x%X".
  void setValues(uint32_t command, uint32_t parameter, uint32_t length);

  bool isAccepted() const { return accepted_; }
  uint32_t command() const { return command_; }
  uint32_t parameter() const { return parameter_; }
  uint32_t length() const { return length_; }

 private slots:
  void on_pushButtonOk_clicked();
  void on_pushButtonCancel_clicked();

 private:
  Ui::ParaDialog *ui_;
  bool accepted_ = false;
  uint32_t command_ = 0;
  uint32_t parameter_ = 0;
  uint32_t length_ = 0;
};
